#pragma once

#include "command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillbox {

// Where an entry lives on disk: two spellings with the same identity (on a
// file system that ignores case, say) name one entry.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct CommandResult {
    bool succeeded = true;
    // A copy or write that did not run because its target was already there.
    bool targetExisted = false;
    // Why the command failed, in words for the user.
    std::string reason;
    // What the user should know of a command that worked: a file that
    // arrived under another name, one that was already there.
    std::string note;
    // MakeFolder: which folder stands there, and whether this command made it.
    std::optional<FileIdentity> identity;
    bool made = false;
    // Extractions: what 7-Zip printed, for the run's report.
    std::string output;

    static CommandResult success() { return {}; }
    static CommandResult failure(std::string reason, bool targetExisted = false) {
        CommandResult result;
        result.succeeded = false;
        result.targetExisted = targetExisted;
        result.reason = std::move(reason);
        return result;
    }
};

// A copy (C1 or C3) together with the delete of its source.
struct MoveResult {
    CommandResult copy;
    // Empty when the delete did not run because the copy failed.
    std::optional<CommandResult> removal;
};

// Thrown by a runner to end the run at once, as a crash or a kill would;
// the tests that prove a stopped run can be finished use it.
struct RunAbandoned {};

// Carries out commands and says whether each succeeded. The run only ever
// changes the file system through one of these, so tests can record, fail
// or stop at any command.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const Command& command) = 0;
    // `copy` is C1 or C3 and `removal` the D of the same file: the file
    // ends up in exactly one place, or stays where it was. A target name
    // already taken by the same contents counts as done; by other contents,
    // the file arrives under the next free name ("name_1.ext").
    virtual MoveResult move(const Command& copy, const Command& removal) = 0;

    // Student archives may be unpacked side by side: start() begins one
    // extraction (E2), finish() waits for the one started under that ticket
    // and gives its result, abandon() stops one whose result is no longer
    // wanted. By default an extraction runs to its end inside start().
    using Ticket = std::uint64_t;
    virtual Ticket startExtraction(const Command& extraction);
    virtual CommandResult finishExtraction(Ticket ticket);
    virtual void abandonExtraction(Ticket ticket);
    // How many started extractions may run at the same time; the others
    // wait their turn. A runner that unpacks inside start() runs one.
    virtual void setExtractionsAtOnce(int atOnce) { (void)atOnce; }

    // Where 7-Zip's output goes, as the user needs it to go and look.
    virtual std::string extractionLogPath() const { return "extraction1.log"; }
    // The run's own folder, for what cannot go where it should (the log).
    virtual void setWorkFolder(const std::string& folder) { (void)folder; }

private:
    std::map<Ticket, CommandResult> finished_;
    Ticket nextTicket_ = 1;
};

class ExtractionPool;
class ExtractionQueue;
class ExtractionLog;

// Carries commands out directly with system calls and by starting 7-Zip
// with an argument vector; no shell is involved.
//   mkdir  succeeds whenever a folder (not a link) stands there afterwards;
//   copy   never replaces a file, and a file stands under its real name only
//          once it is whole; C1 and C3 copy into an existing folder;
//   del    removes one file or link, never a folder;
//   move   is one no-replace rename on one file system, else a whole copy
//          then a delete; a taken name is compared, never replaced;
//   7-Zip  writes its standard output to the log file; never replaces a
//          file; success is exit status 0 and its "Everything is Ok". A
//          student archive is unpacked into a fresh folder that is removed
//          again when 7-Zip fails.
class DirectCommandRunner : public CommandRunner {
public:
    explicit DirectCommandRunner(std::filesystem::path logFile = "extraction1.log");
    ~DirectCommandRunner() override;

    // Called every few dozen milliseconds while 7-Zip runs, so a window can
    // keep painting.
    void setWhileWaiting(std::function<void()> whileWaiting);

    CommandResult run(const Command& command) override;
    MoveResult move(const Command& copy, const Command& removal) override;
    Ticket startExtraction(const Command& extraction) override;
    CommandResult finishExtraction(Ticket ticket) override;
    void abandonExtraction(Ticket ticket) override;
    void setExtractionsAtOnce(int atOnce) override;
    std::string extractionLogPath() const override;
    void setWorkFolder(const std::string& folder) override;

private:
    std::optional<CommandResult> refusedExtraction(const Command& command) const;

    struct Pending {
        std::uint64_t id;
        std::string freshFolder;
    };

    std::filesystem::path logFile_;
    std::function<void()> whileWaiting_;
    std::unique_ptr<ExtractionPool> pool_;     // the gradebook's, on the caller's thread
    std::unique_ptr<ExtractionQueue> queue_;  // the student archives', side by side
    std::unique_ptr<ExtractionLog> log_;
    std::map<Ticket, Pending> pending_;
    std::map<Ticket, CommandResult> refused_;
    Ticket nextTicket_ = 1;
};

}  // namespace quillbox
