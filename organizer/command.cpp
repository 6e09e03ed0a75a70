/*
 * Builds Command values through named factories and turns each into two things: target(), the path
 * it writes to, and text(), the command line the user is shown. Every factory fills the private
 * constructor's three slots (source, output folder, name), then sets what only its kind needs: the
 * 7-Zip program, the rubric extension, the flag or the contents to write. The name slot serves as
 * the student name for copies and as the subfolder for placements. text() calls target() for most
 * kinds, so the shown path and the path the runner uses are the same.
 */
#include "command.h"

#include "paths.h"
#include "text_edit.h"

#include <utility>

namespace quillbox {

namespace {

// Puts double quotes around the text without escaping anything inside it, so a path with spaces
// reads as one operand.
std::string quoted(const std::string& text) { return '"' + text + '"'; }

}  // namespace

// Only shownText changes; program keeps the plain path because it is what gets started. Only the
// first match is quoted.
SevenZip SevenZip::fromProgramPath(std::string program) {
    std::string shown = program;
    replaceFirstOccurrence(shown, "Program Files (x86)", "\"Program Files (x86)\"");
    return SevenZip{std::move(program), std::move(shown)};
}

Command::Command(CommandKind kind, std::string source, std::string outputDir, std::string name)
    : kind_(kind),
      source_(std::move(source)),
      outputDir_(std::move(outputDir)),
      name_(std::move(name)) {}

Command Command::extractGradebook(const SevenZip& sevenZip, std::string gradebook,
                                  std::string outputDir) {
    // The name stays empty, so target() gives the output folder followed by the separator.
    Command command(CommandKind::ExtractGradebook, std::move(gradebook), std::move(outputDir), {});
    command.sevenZip_ = sevenZip;
    return command;
}

Command Command::extractStudentArchive(const SevenZip& sevenZip, std::string archive,
                                       std::string freshFolder) {
    Command command(CommandKind::ExtractStudentArchive, std::move(archive),
                    std::move(freshFolder), {});
    command.sevenZip_ = sevenZip;
    return command;
}

Command Command::remove(std::string path) {
    // Only the source is set, so target() is empty for a Delete.
    return Command(CommandKind::Delete, std::move(path), {}, {});
}

Command Command::makeFolder(std::string outputDir, std::string name) {
    // No source; target() joins the output folder and the name.
    return Command(CommandKind::MakeFolder, {}, std::move(outputDir), std::move(name));
}

Command Command::copyInfoFile(std::string infoFile, std::string outputDir, std::string name) {
    return Command(CommandKind::CopyInfoFile, std::move(infoFile), std::move(outputDir),
                   std::move(name));
}

Command Command::copyRubric(std::string rubric, std::string outputDir, std::string name,
                            std::string extension) {
    Command command(CommandKind::CopyRubric, std::move(rubric), std::move(outputDir),
                    std::move(name));
    command.extension_ = std::move(extension);
    return command;
}

Command Command::copyRemainingFile(std::string file, std::string outputDir, std::string name) {
    return Command(CommandKind::CopyRemainingFile, std::move(file), std::move(outputDir),
                   std::move(name));
}

Command Command::placeUnpacked(std::string freshFolder, std::string studentFolder,
                               std::string subfolder, bool acceptInFolder) {
    // The name slot carries the subfolder and flag_ carries acceptInFolder; target() gives the
    // student folder unchanged.
    Command command(CommandKind::PlaceUnpacked, std::move(freshFolder), std::move(studentFolder),
                    std::move(subfolder));
    command.flag_ = acceptInFolder;
    return command;
}

Command Command::removeOwnFolder(std::string folder) {
    return Command(CommandKind::RemoveOwnFolder, std::move(folder), {}, {});
}

Command Command::writeFile(std::string path, std::string contents, bool replace) {
    // The path goes into the output-folder slot, so target() returns it as given. flag_ means
    // "replace" here, the same field that holds acceptInFolder for a placement.
    Command command(CommandKind::WriteFile, {}, std::move(path), {});
    command.contents_ = std::move(contents);
    command.flag_ = replace;
    return command;
}

std::string Command::target() const {
    // Built for every kind, although only MakeFolder and the copies use it.
    const std::string studentFolder = outputDir_ + pathSeparator + name_;
    switch (kind_) {
        case CommandKind::ExtractGradebook: return outputDir_ + pathSeparator;
        case CommandKind::ExtractStudentArchive:
        case CommandKind::PlaceUnpacked:
        case CommandKind::WriteFile: return outputDir_;
        case CommandKind::MakeFolder:
        case CommandKind::CopyInfoFile: return studentFolder;
        case CommandKind::CopyRubric:
            // Example: outputDir "out", name "Ann", extension ".pdf" gives out, Ann, then
            // Ann_rubric.pdf, joined by the separator. Nothing adds a dot, so the extension must
            // bring its own.
            return studentFolder + pathSeparator + name_ + "_rubric" + extension_;
        // The trailing separator marks a folder to copy into; the runner strips it again before
        // use.
        case CommandKind::CopyRemainingFile: return studentFolder + pathSeparator;
        case CommandKind::Delete:
        // These two have no target and fall through to the empty string.
        case CommandKind::RemoveOwnFolder: break;
    }
    return {};
}

std::string Command::text() const {
    switch (kind_) {
        case CommandKind::ExtractGradebook:
        case CommandKind::ExtractStudentArchive:
            // Display only: the runner starts 7-Zip from its own argument vector, so neither the
            // redirect to extraction1.log nor the quoting takes effect.
            return sevenZip_.shownText + " x " + quoted(source_) + " -o" + quoted(target()) +
                   " -y > extraction1.log";
        case CommandKind::Delete: return "del " + quoted(source_);
        case CommandKind::MakeFolder: return "mkdir " + quoted(target());
        case CommandKind::CopyInfoFile:
        case CommandKind::CopyRubric:
        case CommandKind::CopyRemainingFile:
            return "copy " + quoted(source_) + " " + quoted(target());
        case CommandKind::PlaceUnpacked:
            // An empty name means merge: the fresh folder's members go into the student folder.
            // Otherwise the fresh folder itself becomes the named subfolder.
            if (name_.empty())
                return "move " + quoted(source_ + pathSeparator + "*") + " " +
                       quoted(outputDir_ + pathSeparator);
            return "move " + quoted(source_) + " " + quoted(outputDir_ + pathSeparator + name_);
        case CommandKind::RemoveOwnFolder: return "rmdir /s " + quoted(source_);
        // Shows only the path; the contents never appear in the text.
        case CommandKind::WriteFile: return "write " + quoted(outputDir_);
    }
    // Reached only if kind_ holds a value outside the enumerators.
    return {};
}

}  // namespace quillbox
