#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillbox {

// Switches that go right after 7-Zip's command word on this platform, so
// that it prints names in UTF-8 (none where it does so already).
const std::vector<std::string>& sevenZipOutputSwitches();

// How a started program ended.
struct ProgramEnd {
    bool started = false;
    bool exitedNormally = false;
    int exitStatus = -1;   // when it exited normally
    int signal = 0;        // when a signal ended it
    std::string output;    // its standard output (the head and the tail of a long one)
    std::string errors;    // its standard error, blank lines dropped
    std::string startError;  // why it could not be started
};

// Runs programs (7-Zip) with exactly the arguments given, no shell, their
// standard input on /dev/null and their output collected through pipes. Any
// number run at once; one thread waits for all of them on their process
// descriptors, calling `whileWaiting` every few dozen milliseconds.
class ExtractionPool {
public:
    explicit ExtractionPool(std::function<void()> whileWaiting);
    ~ExtractionPool();
    ExtractionPool(const ExtractionPool&) = delete;
    ExtractionPool& operator=(const ExtractionPool&) = delete;

    using Id = std::uint64_t;
    // With `keepAllOutput`, all of its standard output is kept, not only the
    // head and the tail of a long one (a listing, a file read out).
    Id start(const std::vector<std::string>& arguments, bool keepAllOutput = false);
    // Waits until the program started as `id` has ended (others go on).
    ProgramEnd finish(Id id);
    // Whether the program started as `id` has ended with all its output
    // taken in, as last seen; finish() then returns at once.
    bool hasEnded(Id id) const;
    // Waits a little (30 ms at most by default) for any running program to
    // write or end.
    void waitForAny(int timeoutMilliseconds = 30);
    // Stops the program and forgets it.
    void abandon(Id id);

    void setWhileWaiting(std::function<void()> whileWaiting) {
        whileWaiting_ = std::move(whileWaiting);
    }

private:
    struct Running;
    // Waits for any event of the running programs; reads their output.
    void pollOnce(int timeoutMilliseconds);
    void reap(Running& running);

    std::function<void()> whileWaiting_;
    std::map<Id, std::unique_ptr<Running>> running_;
    Id nextId_ = 1;
};

}  // namespace quillbox
