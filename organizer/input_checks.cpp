/*
 * Decides which 7-Zip program the run starts and checks the inputs before anything is touched.
 * sevenZipProgramFor falls back to a sibling file under another 7-Zip name, and
 * programBehindWrapper then looks through a one-line shell wrapper to the program it runs.
 * firstFailedInputCheck applies the same fallback, so a folder holding only 7zz or 7za passes.
 */
#include "input_checks.h"

#include "file_operations.h"
#include "paths.h"

namespace quillbox {

namespace {

// An empty path is false without asking the file system; otherwise the entry must exist, links
// followed, with exactly `type`.
bool isEntryOfType(const std::string& path, fileops::EntryType type) {
    if (path.empty()) return false;
    const auto status = fileops::statusOf(path, true);
    return status && status->type == type;
}

bool isFile(const std::string& path) { return isEntryOfType(path, fileops::EntryType::RegularFile); }

}  // namespace

std::string sevenZipProgramFor(const std::string& sevenZipCommand) {
    if (isFile(sevenZipCommand)) return sevenZipCommand;
#ifdef _WIN32
    const std::string program = "7z.exe";
    const char* const otherNames[] = {"7za.exe"};
#else
    const std::string program = "7z";
    const char* const otherNames[] = {"7zz", "7za"};
#endif
    // Only a path ending in the platform's main name is retried: "/opt/7z/7z" gives the folder
    // "/opt/7z/", then "/opt/7z/7zz" and "/opt/7z/7za" in that order.
    if (!sevenZipCommand.ends_with(program)) return sevenZipCommand;
    const std::string folder = sevenZipCommand.substr(0, sevenZipCommand.size() - program.size());
    for (const char* name : otherNames)
        if (isFile(folder + name)) return folder + name;
    return sevenZipCommand;
}

std::string programBehindWrapper(const std::string& program) {
    const fileops::FileStart script = fileops::readFileStart(program, 1024, false);
    // A read of 1024 bytes or more may have been cut off at the limit, so only a script read whole
    // is looked into.
    if (script.status != fileops::FileStart::Status::Read || !script.bytes.starts_with("#!") ||
        script.bytes.size() >= 1024)
        return program;
    std::string target;
    // Scanning starts at the first LF, so the "#!" line is skipped; blank lines and comment lines
    // are passed over.
    std::size_t start = script.bytes.find('\n');
    while (start != std::string::npos && start < script.bytes.size()) {
        std::size_t end = script.bytes.find('\n', start + 1);
        if (end == std::string::npos) end = script.bytes.size();
        std::string_view line(script.bytes.data() + start + 1, end - start - 1);
        start = end;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        constexpr std::string_view exec = "exec ";
        constexpr std::string_view arguments = " \"$@\"";
        // Anything else the script does would be skipped: keep the script.
        if (!target.empty() || !line.starts_with(exec) || !line.ends_with(arguments)) return program;
        target = std::string(line.substr(exec.size(), line.size() - exec.size() - arguments.size()));
    }
    // The target must be an absolute file path without blanks, quotes or shell special characters.
    if (target.empty() || target.front() != '/' ||
        target.find_first_of(" \t\"'$`\\;&|<>*?") != std::string::npos || !isFile(target))
        return program;
    return target;
}

std::optional<std::string> firstFailedInputCheck(const RunInputs& inputs) {
    if (!isFile(sevenZipProgramFor(inputs.sevenZipCommand)))
        return "you need to have 7-zip installed to the location selected: " +
               inputs.sevenZipCommand;
    if (!inputs.rubric.empty() && !isFile(inputs.rubric))
        return "rubric file specified not found... :" + inputs.rubric;
    if (!isEntryOfType(inputs.outputDir, fileops::EntryType::Folder))
        return "output directory specified not found... :" + inputs.outputDir;
    if (!isFile(inputs.gradebook))
        return "gradebook file specified not found...: " + inputs.gradebook;
    return std::nullopt;
}

}  // namespace quillbox
