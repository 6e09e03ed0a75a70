#include "input_checks.h"

#include "file_operations.h"
#include "paths.h"

namespace quillbox {

namespace {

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
    if (!sevenZipCommand.ends_with(program)) return sevenZipCommand;
    const std::string folder = sevenZipCommand.substr(0, sevenZipCommand.size() - program.size());
    for (const char* name : otherNames)
        if (isFile(folder + name)) return folder + name;
    return sevenZipCommand;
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
