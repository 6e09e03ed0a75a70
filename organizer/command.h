#pragma once

#include <string>

namespace quillbox {

// The 7-Zip program as the commands use it: `program` is what is started,
// `shownText` what the command texts show (the path after the quoting fix).
struct SevenZip {
    std::string program;
    std::string shownText;

    // Applies the quoting fix to the shown text: its first
    // "Program Files (x86)" goes between double quotes.
    static SevenZip fromProgramPath(std::string program);
};

enum class CommandKind {
    ExtractGradebook,       // E1
    ExtractStudentArchive,  // E2, into a fresh folder of its own
    Delete,                 // D
    MakeFolder,             // M
    CopyInfoFile,           // C1
    CopyRubric,             // C2
    CopyRemainingFile,      // C3
    PlaceUnpacked,          // an unpacked archive's members into place
    RemoveOwnFolder,        // a folder the run made, with what it holds
    WriteFile,              // the run's record or its report
};

// One change to the file system, as a value: what it does and its operands.
// Nothing is ever handed to a shell; text() is what the user is shown.
class Command {
public:
    static Command extractGradebook(const SevenZip& sevenZip, std::string gradebook,
                                    std::string outputDir);
    // Unpacks `archive` into `freshFolder`, which must not hold anything
    // but a leftover of an earlier try at the same archive.
    static Command extractStudentArchive(const SevenZip& sevenZip, std::string archive,
                                         std::string freshFolder);
    static Command remove(std::string path);
    static Command makeFolder(std::string outputDir, std::string name);
    static Command copyInfoFile(std::string infoFile, std::string outputDir, std::string name);
    static Command copyRubric(std::string rubric, std::string outputDir, std::string name,
                              std::string extension);
    static Command copyRemainingFile(std::string file, std::string outputDir, std::string name);
    // Moves what `freshFolder` holds into `studentFolder`: with an empty
    // `subfolder`, merged into the folder itself; otherwise the fresh folder
    // becomes that subfolder (or the next free name after it), unless the
    // same members already stand there (or, with `acceptInFolder`, in the
    // student folder itself), which counts as done.
    static Command placeUnpacked(std::string freshFolder, std::string studentFolder,
                                 std::string subfolder, bool acceptInFolder);
    static Command removeOwnFolder(std::string folder);
    static Command writeFile(std::string path, std::string contents, bool replace);

    CommandKind kind() const { return kind_; }

    // The command line exactly as the user is shown it.
    std::string text() const;

    // The file the command reads or removes: the archive, the file copied,
    // the path deleted, the fresh folder placed. Empty for MakeFolder.
    const std::string& source() const { return source_; }

    // Where the command writes: the output folder of an extraction as its
    // text has it (E1 ends it with the separator), the folder made, the
    // folder copied into (C1, C3), the exact target of C2, the student
    // folder of a placement, the file written. Empty for Delete.
    std::string target() const;

    // The 7-Zip program to start (extractions only).
    const std::string& program() const { return sevenZip_.program; }

    // PlaceUnpacked: the subfolder to become, empty to merge.
    const std::string& subfolder() const { return name_; }
    bool acceptInFolder() const { return flag_; }
    // WriteFile: what to write, and whether an earlier file may be replaced.
    const std::string& contents() const { return contents_; }
    std::string takeContents() { return std::move(contents_); }
    bool replaces() const { return flag_; }

private:
    Command(CommandKind kind, std::string source, std::string outputDir, std::string name);

    CommandKind kind_;
    SevenZip sevenZip_;
    std::string source_;
    std::string outputDir_;
    std::string name_;
    std::string extension_;
    std::string contents_;
    bool flag_ = false;
};

}  // namespace quillbox
