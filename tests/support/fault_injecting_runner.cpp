/*
 * Passes every command to an inner runner but makes one chosen step fail without reaching it, the
 * step being picked by its kind and by its ordinal among steps of that kind. Each entry point
 * counts its step through countAndCheck, which raises the per-kind tally in seen_ and compares it
 * with the chosen fault. run maps a command's kind onto a step kind through stepKindOf. An
 * extraction picked to fail gets failedTicket, which finishExtraction and abandonExtraction
 * recognise and keep from the inner runner. move counts its copy first and its delete only once
 * the copy has succeeded.
 */
#include "fault_injecting_runner.h"

#include <utility>

namespace quillbox::testing {

StepKind stepKindOf(CommandKind kind) {
    switch (kind) {
        case CommandKind::ExtractGradebook:
        case CommandKind::ExtractStudentArchive: return StepKind::Unpack;
        case CommandKind::Delete:
        case CommandKind::RemoveOwnFolder: return StepKind::Delete;
        case CommandKind::PlaceUnpacked: return StepKind::Place;
        case CommandKind::WriteFile: return StepKind::Write;
        case CommandKind::MakeFolder: return StepKind::MakeFolder;
        case CommandKind::CopyInfoFile:
        case CommandKind::CopyRubric:
        case CommandKind::CopyRemainingFile: return StepKind::Copy;
    }
    // Reached only for a value outside the listed enumerators; such a command is counted as a
    // copy.
    return StepKind::Copy;
}

const char* nameOf(StepKind kind) {
    switch (kind) {
        case StepKind::MakeFolder: return "MakeFolder";
        case StepKind::Copy: return "Copy";
        case StepKind::Delete: return "Delete";
        case StepKind::Unpack: return "Unpack";
        case StepKind::Place: return "Place";
        case StepKind::Write: return "Write";
    }
    // As above, a value outside the enumerators gets a placeholder name instead of none.
    return "?";
}

// A later call replaces the earlier choice, so only one step can be armed at a time. An ordinal of
// 0 never matches, because counts start at 1.
void FaultInjectingRunner::failStep(StepKind kind, int ordinal, std::string reason) {
    faultKind_ = kind;
    faultOrdinal_ = ordinal;
    reason_ = std::move(reason);
}

bool FaultInjectingRunner::countAndCheck(StepKind kind, const Command& command) {
    // The pre-increment makes the first step of a kind ordinal 1. Steps are counted even when no
    // fault is armed, so stepsSeen stays exact.
    const int ordinal = ++seen_[static_cast<std::size_t>(kind)];
    // Example: after failStep(Copy, 2), the first copy counts 1 and passes on, while the second
    // counts 2 and fails here.
    if (faultKind_ != kind || ordinal != faultOrdinal_) return false;
    failedText_ = command.text();
    return true;
}

CommandResult FaultInjectingRunner::run(const Command& command) {
    // The failing command never reaches inner_, so nothing on disk changes.
    if (countAndCheck(stepKindOf(command.kind()), command)) return CommandResult::failure(reason_);
    return inner_.run(command);
}

CommandRunner::Ticket FaultInjectingRunner::startExtraction(const Command& extraction) {
    // Nothing starts in the inner runner, and the failure surfaces only when this ticket is
    // finished.
    if (countAndCheck(StepKind::Unpack, extraction)) return failedTicket;
    return inner_.startExtraction(extraction);
}

CommandResult FaultInjectingRunner::finishExtraction(Ticket ticket) {
    if (ticket == failedTicket) return CommandResult::failure(reason_);
    return inner_.finishExtraction(ticket);
}

void FaultInjectingRunner::abandonExtraction(Ticket ticket) {
    // The inner runner never saw this ticket, so it has nothing to abandon.
    if (ticket != failedTicket) inner_.abandonExtraction(ticket);
}

MoveResult FaultInjectingRunner::move(const Command& copy, const Command& removal) {
    // A failed copy carries no removal result and leaves the delete uncounted.
    if (countAndCheck(StepKind::Copy, copy)) return {CommandResult::failure(reason_), std::nullopt};

    // This peeks at the next delete ordinal without counting it, since a delete counts only after
    // its copy succeeds. Example: two deletes seen and ordinal 3 armed gives 2 + 1 == 3.
    const bool deleteFails = faultKind_ == StepKind::Delete &&
                             stepsSeen(StepKind::Delete) + 1 == faultOrdinal_;
    if (!deleteFails) {
        MoveResult moved = inner_.move(copy, removal);
        // The delete is counted only when the inner move reports a removal result, so a move whose
        // copy failed adds no delete.
        if (moved.removal) ++seen_[static_cast<std::size_t>(StepKind::Delete)];
        return moved;
    }
    // Only the copy runs, so the source file stays in its old place.
    CommandResult copied = inner_.run(copy);
    if (!copied.succeeded) return {std::move(copied), std::nullopt};
    // Now counts the delete, which is the armed one, so failedText_ is set. The return value is
    // already known.
    countAndCheck(StepKind::Delete, removal);
    return {std::move(copied), CommandResult::failure(reason_)};
}

}  // namespace quillbox::testing
