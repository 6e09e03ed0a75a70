#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// What a run knows of the gradebook it sorts, kept in the work folder so
// that a run stopped anywhere can be finished by running again. It holds
// only what stays true while files move (who the students are, which
// archives are theirs, which folders held work before), so it can never
// disagree with the disk; where each file is, the disk itself says.
struct RunRecord {
    struct Student {
        std::string infoFile;  // its name in the work folder
        std::string name;
        std::string code;
        bool operator==(const Student&) const = default;
    };
    struct Archive {
        std::string name;  // in the work folder
        std::string code;  // its owner's
        bool operator==(const Archive&) const = default;
    };
    // An archive that could not be unpacked and went into its owner's
    // folder as it was; running again tries it there.
    struct Parked {
        std::string folder;
        std::string file;
        bool operator==(const Parked&) const = default;
    };

    std::string gradebookFingerprint;
    // False while the gradebook is being unpacked: whatever the work folder
    // then holds came from the gradebook and may go.
    bool unpacked = false;
    std::vector<Student> students;
    std::vector<Archive> archives;
    // Student folders that already held something before this gradebook
    // was first sorted: what it brings never mixes with that.
    std::set<std::string> foldersWithEarlierWork;
    std::vector<Parked> parked;

    std::string serialize() const;
    // Nothing when `text` is no record of this program's.
    static std::optional<RunRecord> parse(std::string_view text);

    bool operator==(const RunRecord&) const = default;
};

}  // namespace quillbox
