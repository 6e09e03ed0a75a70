#pragma once

#include "command_runner.h"

namespace quillbox::testing {

// Hands every command to a real runner and ends the run, by throwing, right
// after the k-th (counted from 1; a move and the start of an extraction
// count as one each), as a kill or a power cut would.
class StoppingRunner : public CommandRunner {
public:
    StoppingRunner(CommandRunner& inner, int stopAfter) : inner_(inner), stopAfter_(stopAfter) {}

    CommandResult run(const Command& command) override {
        CommandResult result = inner_.run(command);
        counted();
        return result;
    }
    MoveResult move(const Command& copy, const Command& removal) override {
        MoveResult result = inner_.move(copy, removal);
        counted();
        return result;
    }
    Ticket startExtraction(const Command& extraction) override {
        const Ticket ticket = inner_.startExtraction(extraction);
        counted();
        return ticket;
    }
    CommandResult finishExtraction(Ticket ticket) override {
        return inner_.finishExtraction(ticket);
    }
    void abandonExtraction(Ticket ticket) override { inner_.abandonExtraction(ticket); }
    void setExtractionsAtOnce(int atOnce) override { inner_.setExtractionsAtOnce(atOnce); }

    int commandsSeen() const { return seen_; }

private:
    void counted() {
        if (++seen_ == stopAfter_) throw RunAbandoned{};
    }

    CommandRunner& inner_;
    int stopAfter_;
    int seen_ = 0;
};

}  // namespace quillbox::testing
