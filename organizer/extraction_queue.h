#pragma once

#include "seven_zip_process.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillbox {

// Programs (7-Zip) queued to run up to `atOnce` at a time. A thread of the
// queue's own starts them and waits for them, so a program that ends makes
// room for the next at once, however long the caller is busy with the
// results of earlier ones. The caller takes each program's end when it
// wants it, in any order.
class ExtractionQueue {
public:
    ExtractionQueue() = default;
    // Programs still running are stopped; queued ones never start.
    ~ExtractionQueue();
    ExtractionQueue(const ExtractionQueue&) = delete;
    ExtractionQueue& operator=(const ExtractionQueue&) = delete;

    using Id = std::uint64_t;
    void setAtOnce(std::size_t atOnce);
    Id add(std::vector<std::string> arguments);
    // Waits for the program's end, calling `whileWaiting` every few dozen
    // milliseconds meanwhile; the program is forgotten.
    ProgramEnd take(Id id, const std::function<void()>& whileWaiting);
    // Stops the program, or drops it before it starts, and forgets it;
    // returns once it runs no more.
    void abandon(Id id);

private:
    enum class State { Queued, Running, Ended, Abandoned };
    struct Job {
        std::vector<std::string> arguments;
        State state = State::Queued;
        ProgramEnd end;
    };

    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Id, Job> jobs_;
    std::deque<Id> queued_;
    std::size_t atOnce_ = 1;
    std::size_t running_ = 0;
    bool closing_ = false;
    Id nextId_ = 1;
    std::thread worker_;  // started with the first program
};

}  // namespace quillbox
