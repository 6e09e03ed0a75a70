/*
 * Carries commands out. The base CommandRunner gives default extraction tickets that run each
 * extraction in full inside start. DirectCommandRunner performs every kind with file operations
 * and by starting 7-Zip from an argument vector. The gradebook is unpacked through the pool on the
 * caller's thread. Student archives go through startExtraction into the queue and are kept under a
 * ticket in pending_, or in refused_ if refused before starting; finishExtraction waits for their
 * end, appends the output to the single ExtractionLog and turns the end into a CommandResult.
 * Placing unpacked members and move() follow one pattern: try the plain name, then numbered names,
 * and count identical contents already there as done.
 */
#include "command_runner.h"

#include "extraction_queue.h"
#include "file_operations.h"
#include "paths.h"
#include "seven_zip_process.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace quillbox {

// --- CommandRunner: extractions one at a time --------------------------------

CommandRunner::Ticket CommandRunner::startExtraction(const Command& extraction) {
    // run() is the derived runner's; the extraction is complete before the ticket is returned.
    // Tickets start at 1 and only increase.
    const Ticket ticket = nextTicket_++;
    finished_.emplace(ticket, run(extraction));
    return ticket;
}

CommandResult CommandRunner::finishExtraction(Ticket ticket) {
    const auto found = finished_.find(ticket);
    // A ticket never handed out, already finished or abandoned all end here.
    if (found == finished_.end()) return CommandResult::failure("no such extraction");
    // Moving the result out and erasing it means each ticket can be finished only once.
    CommandResult result = std::move(found->second);
    finished_.erase(found);
    return result;
}

// The extraction has already run, so abandoning only drops the stored result.
void CommandRunner::abandonExtraction(Ticket ticket) { finished_.erase(ticket); }

// --- The log of 7-Zip's output -----------------------------------------------

// One file for the whole run: each extraction's output is added as it is
// taken in, so the log tells every extraction, in the order of the run.
// Where the current folder cannot be written (a desktop launch from a
// read-only place), the log goes into the run's work folder instead; it is
// a help, never a reason for a run to fail.
class ExtractionLog {
public:
    // Only remembers the path; nothing is opened until the first add().
    explicit ExtractionLog(std::string path) : path_(std::move(path)) {}
    // file_ stays null unless an open succeeded.
    ~ExtractionLog() {
        if (file_ != nullptr) std::fclose(file_);
    }

    void setFallbackFolder(std::string folder) { fallbackFolder_ = std::move(folder); }

    void add(const std::string& output) {
        // Opened on first use, so a run with no extraction creates no log. A failed open is not
        // retried, and later output is dropped silently.
        if (!opened_) open();
        if (file_ == nullptr) return;
        std::fwrite(output.data(), 1, output.size(), file_);
        // Flushed after every add, so what is already written survives if the run stops abruptly.
        std::fflush(file_);
    }

    // Where the log is (or would be, before the first extraction), in UTF-8.
    const std::string& path() const { return path_; }

private:
    void open() {
        opened_ = true;
        file_ = fileops::openForWriting(path_, false);
        // Stops here if the configured path opened, or if setWorkFolder has not supplied a
        // fallback; in the second case file_ stays null.
        if (file_ != nullptr || fallbackFolder_.empty()) return;
        // Never over a file the gradebook brought: a fresh name.
        const std::string name(fileNameOf(path_));
        // At most 100 names: the plain one, then numbered names 1 to 99. path_ follows the name
        // that opened so path() reports where the log really is; if every name fails, the log
        // stays closed.
        for (int number = 0; number < 100 && file_ == nullptr; ++number) {
            const std::string candidate =
                listingPath(fallbackFolder_, number == 0 ? name : numberedName(name, number, false));
            file_ = fileops::openForWriting(candidate, true);
            if (file_ != nullptr) path_ = candidate;
        }
    }

    std::string path_;
    std::string fallbackFolder_;
    std::FILE* file_ = nullptr;
    // Marks that an open was tried, not that it succeeded.
    bool opened_ = false;
};

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps at the end, so a text shorter than the prefix simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// C1 and C3 copy into their folder under the file's own name.
std::string folderOf(const Command& copy) {
    std::string folder = copy.target();
    // C3's target carries a trailing separator and C1's does not. Example: "out/Ann/" becomes
    // "out/Ann".
    if (!folder.empty() && folder.back() == pathSeparator) folder.pop_back();
    return folder;
}

std::string inFolder(const std::string& folder, std::string_view name) {
    return folder + pathSeparator + std::string(name);
}

bool isRealFolder(const std::string& path) {
    const auto status = fileops::statusOf(path);
    // A missing path, or one that is anything but a folder, gives false.
    return status && status->type == fileops::EntryType::Folder;
}

// Whether every member under `fresh` stands under `place` with the same
// contents (folders as folders).
bool alreadyThere(const std::string& fresh, const std::string& place) {
    // A listing error counts as "not there". An empty fresh folder counts as already there.
    // Folders are compared recursively, and any entry that is neither a file nor a folder makes
    // the answer false.
    const fileops::FolderListing listing = fileops::listFolder(fresh);
    if (!listing.error.empty()) return false;
    for (const fileops::FolderEntry& entry : listing.entries) {
        const std::string from = inFolder(fresh, entry.name);
        const std::string to = inFolder(place, entry.name);
        const auto there = fileops::statusOf(to);
        if (!there) return false;
        if (entry.type == fileops::EntryType::Folder) {
            if (there->type != fileops::EntryType::Folder || !alreadyThere(from, to)) return false;
        } else if (entry.type == fileops::EntryType::RegularFile) {
            if (there->type != fileops::EntryType::RegularFile || !fileops::sameContents(from, to))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Holds the first failure of a placement together with the rename notes collected so far.
struct Placement {
    CommandResult result = CommandResult::success();
    std::vector<std::string> renamed;  // "member" arrived as "member_1"
};

void notePlacementFailure(Placement& placement, const std::string& what, const CommandResult& why) {
    // Only the first failure is kept, so the reason points to the earliest problem; later failures
    // are dropped.
    if (!placement.result.succeeded) return;
    placement.result = CommandResult::failure(what + ": " + why.reason);
}

// Moves `source` to `target`, or, when that name is taken by something
// else, to the first free numbered name; the same file already at one of
// those names counts as moved and the source goes.
void placeEntry(const std::string& source, const std::string& folder, const std::string& name,
                fileops::EntryType type, Placement& placement, const std::string& shownPrefix);

// Merges the members of `fresh` into `target`: folders into folders of the
// same name, files onto free names.
void mergeInto(const std::string& fresh, const std::string& target, Placement& placement,
               const std::string& shownPrefix) {
    const fileops::FolderListing listing = fileops::listFolder(fresh);
    if (!listing.error.empty()) {
        notePlacementFailure(placement, "listing the unpacked members", CommandResult::failure(listing.error));
        return;
    }
    for (const fileops::FolderEntry& entry : listing.entries) {
        const std::string from = inFolder(fresh, entry.name);
        const std::string to = inFolder(target, entry.name);
        // A folder that meets a real folder of the same name is merged into it, and the shown
        // prefix grows by the name and "/" for messages. The emptied source is removed only if the
        // placement has had no failure so far; the result of that removal is ignored.
        if (entry.type == fileops::EntryType::Folder && isRealFolder(to)) {
            mergeInto(from, to, placement, shownPrefix + entry.name + "/");
            if (placement.result.succeeded) fileops::removeEmptyFolder(from);
            continue;
        }
        // Files, and folders whose name is taken by something other than a folder, go onto a free
        // name.
        placeEntry(from, target, entry.name, entry.type, placement, shownPrefix);
    }
}

void placeEntry(const std::string& source, const std::string& folder, const std::string& name,
                fileops::EntryType type, Placement& placement, const std::string& shownPrefix) {
    const bool isFolder = type == fileops::EntryType::Folder;
    // No upper bound: the loop ends on a move, on a failure, or on finding identical contents.
    // Number 0 is the plain name.
    for (int number = 0;; ++number) {
        const std::string candidate = number == 0 ? name : numberedName(name, number, isFolder);
        const std::string target = inFolder(folder, candidate);
        const auto there = fileops::statusOf(target);
        if (!there) {
            const MoveResult moved = fileops::moveNoReplace(source, target);
            if (!moved.copy.succeeded) {
                // The move was refused because the name appeared after the status check; the loop
                // goes on to the next numbered name.
                if (moved.copy.targetExisted) continue;  // taken meanwhile: look again
                notePlacementFailure(placement, shownPrefix + name, moved.copy);
                return;
            }
            // The member has arrived, but its source could not be removed; this still fails the
            // placement.
            if (moved.removal && !moved.removal->succeeded)
                notePlacementFailure(placement, shownPrefix + name, *moved.removal);
            // The note pairs the shown path with the numbered name the member actually took.
            if (number > 0) placement.renamed.push_back(shownPrefix + name + " arrived as " + candidate);
            return;
        }
        // Counts as already placed only for file onto file with equal contents, or folder onto
        // folder with every member already there. Any other pairing moves on to the next number.
        const bool same = type == fileops::EntryType::RegularFile
                              ? there->type == fileops::EntryType::RegularFile &&
                                    fileops::sameContents(source, target)
                              : isFolder && there->type == fileops::EntryType::Folder &&
                                    alreadyThere(source, target);
        if (same) {
            // The copy already stands at the target, so only the source has to go.
            const CommandResult removed =
                isFolder ? fileops::removeOwnTree(source) : fileops::removeFile(source);
            if (!removed.succeeded) notePlacementFailure(placement, shownPrefix + name, removed);
            return;
        }
    }
}

CommandResult placeUnpacked(const Command& command) {
    const std::string& fresh = command.source();
    const std::string studentFolder = command.target();
    // The tree removals below only ever act on a real folder whose name carries the fresh-folder
    // prefix.
    if (!startsWith(fileNameOf(fresh), freshFolderPrefix) || !isRealFolder(fresh))
        return CommandResult::failure("the unpacked members are not there");

    Placement placement;
    if (command.subfolder().empty()) {
        mergeInto(fresh, studentFolder, placement, "");
        // The fresh folder is removed only after a full merge; after a failure, what could not be
        // placed stays in it.
        if (placement.result.succeeded) {
            const CommandResult removed = fileops::removeOwnTree(fresh);
            if (!removed.succeeded) notePlacementFailure(placement, "the unpacking folder", removed);
        }
    } else if (command.acceptInFolder() && alreadyThere(fresh, studentFolder)) {
        // The fresh folder's members are already in the student folder, so it is dropped instead
        // of being placed a second time.
        placement.result = fileops::removeOwnTree(fresh);
        placement.result.note = "its members were already in the folder";
    } else {
        // The whole fresh folder becomes the subfolder, or the next free numbered name after it.
        placeEntry(fresh, studentFolder, command.subfolder(), fileops::EntryType::Folder,
                   placement, "");
        // At the top level placeEntry records at most one note, so back() is that note. It is
        // rewritten to start with "unpacked into" and the subfolder, keeping its " arrived as"
        // part.
        if (placement.result.succeeded && !placement.renamed.empty())
            placement.renamed.back() = "unpacked into " + command.subfolder() + " " +
                                       placement.renamed.back().substr(
                                           placement.renamed.back().find(" arrived as "));
    }
    if (!placement.result.succeeded) return placement.result;
    // Rename notes are joined with "; " after any note already present.
    for (const std::string& renamed : placement.renamed) {
        if (!placement.result.note.empty()) placement.result.note += "; ";
        placement.result.note += renamed;
    }
    return placement.result;
}

bool isOwnFolderName(std::string_view name) {
    // RemoveOwnFolder accepts only names with the work-folder or fresh-folder prefix.
    return startsWith(name, workFolderPrefix) || startsWith(name, freshFolderPrefix);
}

bool isSuccessfulExtraction(const ProgramEnd& end) {
    // All four conditions must hold; status 0 without "Everything is Ok" in the output still
    // counts as a failure.
    return end.started && end.exitedNormally && end.exitStatus == 0 &&
           end.output.find("Everything is Ok") != std::string::npos;
}

CommandResult extractionResult(const ProgramEnd& end) {
    CommandResult result;
    // The output is kept whether the extraction failed or not, for the report.
    result.output = end.output;
    if (isSuccessfulExtraction(end)) return result;
    result.succeeded = false;
    // The first matching cause wins: start error, reported errors, non-zero status, missing
    // success text, signal, then an end that could not be observed. Example: status 2 with no
    // errors gives "7-Zip ended with status 2".
    if (!end.started) result.reason = end.startError;
    else if (!end.errors.empty()) result.reason = end.errors;
    else if (end.exitedNormally && end.exitStatus != 0)
        result.reason = "7-Zip ended with status " + std::to_string(end.exitStatus);
    else if (end.exitedNormally)
        result.reason = "7-Zip did not report that everything was extracted";
    else if (end.signal != 0)
        result.reason = "7-Zip was stopped by signal " + std::to_string(end.signal);
    else
        result.reason = "7-Zip's end could not be observed";
    return result;
}

std::vector<std::string> sevenZipArguments(const Command& command) {
    // -aou: a member whose name is taken comes in as "name_1.ext" beside
    // the file already there; 7-Zip would otherwise replace it.
    std::vector<std::string> arguments{command.program(), "x"};
    // The order is program, "x", the output switches, "-o" joined to the target, -y, -aou, then
    // "--" so that a source starting with "-" is not read as a switch.
    const auto& switches = sevenZipOutputSwitches();
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.insert(arguments.end(), {"-o" + command.target(), "-y", "-aou", "--", command.source()});
    return arguments;
}

}  // namespace

// --- DirectCommandRunner -----------------------------------------------------

DirectCommandRunner::DirectCommandRunner(std::filesystem::path logFile)
    : logFile_(std::move(logFile)),
      pool_(std::make_unique<ExtractionPool>(nullptr)),
      queue_(std::make_unique<ExtractionQueue>()),
      log_(std::make_unique<ExtractionLog>(utf8Of(logFile_))) {}

// Defined here, where the three forward-declared types are complete, so their unique_ptrs can be
// destroyed.
DirectCommandRunner::~DirectCommandRunner() = default;

void DirectCommandRunner::setWhileWaiting(std::function<void()> whileWaiting) {
    // A copy stays here for the queue's take(); the pool gets the moved original.
    whileWaiting_ = whileWaiting;
    pool_->setWhileWaiting(std::move(whileWaiting));
}

std::string DirectCommandRunner::extractionLogPath() const {
    std::error_code error;
    // A relative log path is resolved against the current folder; if that fails, the stored path
    // is returned as it is.
    const auto absolute = std::filesystem::absolute(pathOfUtf8(log_->path()), error);
    return error ? log_->path() : utf8Of(absolute);
}

void DirectCommandRunner::setWorkFolder(const std::string& folder) {
    // Takes effect only if the log has not been opened yet; after the first add() it changes
    // nothing.
    log_->setFallbackFolder(folder);
}

std::optional<CommandResult> DirectCommandRunner::refusedExtraction(const Command& command) const {
    // 7-Zip reads these as wildcards even without a shell: an archive
    // a*b.zip would also unpack ab.zip, an output folder Y*/ becomes Yab/.
    if (command.source().find_first_of("*?") != std::string::npos)
        return CommandResult::failure(
            "not run: 7-Zip would take the \"*\" or \"?\" in the archive's name as a wildcard");
    if (command.target().find('*') != std::string::npos)
        return CommandResult::failure(
            "not run: 7-Zip would take the \"*\" in the output folder's name as a wildcard");
    // Given a folder, 7-Zip would unpack every archive below it.
    const auto archive = fileops::statusOf(command.source(), true);
    // A missing archive passes, so 7-Zip reports it itself; only an existing non-file is refused.
    if (archive && archive->type != fileops::EntryType::RegularFile)
        return CommandResult::failure("not run: it is not a file");
    return std::nullopt;
}

CommandResult DirectCommandRunner::run(const Command& command) {
    switch (command.kind()) {
        case CommandKind::ExtractGradebook: {
            // The gradebook is unpacked synchronously: start and finish at once, with the output
            // logged before it is judged.
            if (auto refused = refusedExtraction(command)) return *refused;
            const ProgramEnd end = pool_->finish(pool_->start(sevenZipArguments(command)));
            log_->add(end.output);
            return extractionResult(end);
        }
        case CommandKind::ExtractStudentArchive:
            // Goes through this runner's own tickets, so the fresh-folder clearing and cleanup
            // apply here too.
            return finishExtraction(startExtraction(command));
        case CommandKind::Delete: return fileops::removeFile(command.source());
        case CommandKind::MakeFolder: return fileops::makeFolder(command.target());
        case CommandKind::CopyInfoFile:
        case CommandKind::CopyRemainingFile: {
            const std::string folder = folderOf(command);
            // C1 and C3 need the student folder to exist already; the copy keeps the source file's
            // own name.
            if (!isRealFolder(folder))
                return CommandResult::failure("the folder " + folder + " does not exist");
            return fileops::copyFileNoReplace(command.source(),
                                              inFolder(folder, fileNameOf(command.source())), false);
        }
        case CommandKind::CopyRubric:
            // C2 copies to its exact target, name and extension included.
            return fileops::copyFileNoReplace(command.source(), command.target(), true);
        case CommandKind::PlaceUnpacked: return placeUnpacked(command);
        case CommandKind::RemoveOwnFolder:
            if (!isOwnFolderName(fileNameOf(command.source())))
                return CommandResult::failure("not run: not a folder of the run's own making");
            return fileops::removeOwnTree(command.source());
        case CommandKind::WriteFile:
            return fileops::writeFile(command.target(), command.contents(), command.replaces());
    }
    // Reached only for a kind outside the enumerators.
    return CommandResult::failure("unknown command");
}

MoveResult DirectCommandRunner::move(const Command& copy, const Command& removal) {
    // Sources are compared as strings, so two spellings of the same file are refused as "not a
    // copy and delete".
    const bool isMove = (copy.kind() == CommandKind::CopyInfoFile ||
                         copy.kind() == CommandKind::CopyRemainingFile) &&
                        removal.kind() == CommandKind::Delete && removal.source() == copy.source();
    if (!isMove) return {CommandResult::failure("not a copy and delete of one file"), std::nullopt};
    const std::string folder = folderOf(copy);
    if (!isRealFolder(folder))
        return {CommandResult::failure("the folder " + folder + " does not exist"), std::nullopt};
    const auto source = fileops::statusOf(copy.source());
    // A missing source and a non-regular source fail with different reasons, and nothing is
    // removed.
    if (!source || source->type != fileops::EntryType::RegularFile)
        return {CommandResult::failure(source ? "it is not a regular file" : "no such file or folder"),
                std::nullopt};

    const std::string name(fileNameOf(copy.source()));
    // Unbounded like placeEntry. A name taken by a different file, or by anything that is not a
    // regular file, or taken between check and move, sends the loop on to the next number. Any
    // other move failure is returned together with its removal result.
    for (int number = 0;; ++number) {
        const std::string candidate = number == 0 ? name : numberedName(name, number, false);
        const std::string target = inFolder(folder, candidate);
        const auto there = fileops::statusOf(target);
        if (!there) {
            MoveResult moved = fileops::moveNoReplace(copy.source(), target);
            if (!moved.copy.succeeded && moved.copy.targetExisted) continue;
            if (moved.copy.succeeded && number > 0)
                moved.copy.note = "it arrived as " + candidate + ": a different file of its name "
                                  "was already there";
            return moved;
        }
        // An identical file already there: the source is deleted and the copy counts as a success
        // with a note.
        if (there->type == fileops::EntryType::RegularFile &&
            fileops::sameContents(copy.source(), target)) {
            MoveResult done{CommandResult::success(), fileops::removeFile(copy.source())};
            done.copy.note = "the same file was already there as " + candidate;
            return done;
        }
    }
}

CommandRunner::Ticket DirectCommandRunner::startExtraction(const Command& extraction) {
    // The ticket is allocated before any check, so a refusal is also a ticket and finishExtraction
    // returns it.
    const Ticket ticket = nextTicket_++;
    auto refuse = [&](CommandResult result) {
        refused_.emplace(ticket, std::move(result));
        return ticket;
    };
    if (auto refused = refusedExtraction(extraction)) return refuse(*refused);
    const std::string& fresh = extraction.target();
    // The target is cleared next, so it must be named as one of the run's own folders.
    if (!startsWith(fileNameOf(fresh), freshFolderPrefix))
        return refuse(CommandResult::failure("not run: the unpacking folder is not one of the run's own"));
    // A leftover of an earlier, interrupted try at the same archive.
    const CommandResult cleared = fileops::removeOwnTree(fresh);
    // If the leftover cannot be cleared, nothing is queued.
    if (!cleared.succeeded) return refuse(CommandResult::failure("the unpacking folder " + fresh +
                                                                 " could not be cleared: " +
                                                                 cleared.reason));
    // Queued, not started: it runs when the queue's limit from setExtractionsAtOnce allows.
    const ExtractionQueue::Id id = queue_->add(sevenZipArguments(extraction));
    pending_.emplace(ticket, Pending{id, fresh});
    return ticket;
}

CommandResult DirectCommandRunner::finishExtraction(Ticket ticket) {
    // A ticket sits in only one of refused_ and pending_, so refused_ is checked first.
    if (const auto refused = refused_.find(ticket); refused != refused_.end()) {
        CommandResult result = std::move(refused->second);
        refused_.erase(refused);
        return result;
    }
    const auto found = pending_.find(ticket);
    if (found == pending_.end()) return CommandResult::failure("no such extraction");
    // Copied before the erase invalidates the iterator.
    const Pending pending = found->second;
    pending_.erase(found);
    // Blocks until this extraction ends, with whileWaiting_ passed so the caller can keep working.
    const ProgramEnd end = queue_->take(pending.id, whileWaiting_);
    log_->add(end.output);
    CommandResult result = extractionResult(end);
    // Nothing cut short may stay: what a failed unpack left goes with it.
    if (!result.succeeded) fileops::removeOwnTree(pending.freshFolder);
    return result;
}

void DirectCommandRunner::setExtractionsAtOnce(int atOnce) {
    // Values below 1 become 1, so 0 or -3 allows one extraction at a time.
    queue_->setAtOnce(static_cast<std::size_t>(std::max(1, atOnce)));
}

void DirectCommandRunner::abandonExtraction(Ticket ticket) {
    // A refused ticket started nothing, so dropping it is enough.
    if (refused_.erase(ticket) > 0) return;
    const auto found = pending_.find(ticket);
    if (found == pending_.end()) return;
    // A pending extraction is abandoned in the queue and its fresh folder removed; an unknown
    // ticket is ignored.
    queue_->abandon(found->second.id);
    fileops::removeOwnTree(found->second.freshFolder);
    pending_.erase(found);
}

}  // namespace quillbox
