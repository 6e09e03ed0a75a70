#include "extraction_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace quillbox {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto callerWakeUp = std::chrono::milliseconds(30);
// While there is room for another program, the queue is looked at this
// often for a new one; when all places are taken only an end matters.
constexpr int roomWaitMilliseconds = 5;
constexpr int fullWaitMilliseconds = 30;

}  // namespace

ExtractionQueue::~ExtractionQueue() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ExtractionQueue::setAtOnce(std::size_t atOnce) {
    {
        std::lock_guard lock(mutex_);
        atOnce_ = std::max<std::size_t>(1, atOnce);
    }
    changed_.notify_all();
}

ExtractionQueue::Id ExtractionQueue::add(std::vector<std::string> arguments) {
    std::lock_guard lock(mutex_);
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    const Id id = nextId_++;
    Job job;
    job.arguments = std::move(arguments);
    jobs_.emplace(id, std::move(job));
    queued_.push_back(id);
    changed_.notify_all();
    return id;
}

ProgramEnd ExtractionQueue::take(Id id, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex_);
    auto lastCall = Clock::now();
    for (;;) {
        const auto found = jobs_.find(id);
        if (found == jobs_.end()) return {};
        if (found->second.state == State::Ended) {
            ProgramEnd end = std::move(found->second.end);
            jobs_.erase(found);
            return end;
        }
        changed_.wait_for(lock, callerWakeUp);
        if (whileWaiting && Clock::now() - lastCall >= callerWakeUp) {
            lock.unlock();
            whileWaiting();
            lock.lock();
            lastCall = Clock::now();
        }
    }
}

void ExtractionQueue::abandon(Id id) {
    std::unique_lock lock(mutex_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) return;
    switch (found->second.state) {
        case State::Queued:
            queued_.erase(std::find(queued_.begin(), queued_.end(), id));
            jobs_.erase(found);
            return;
        case State::Ended: jobs_.erase(found); return;
        case State::Running:
        case State::Abandoned:
            found->second.state = State::Abandoned;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !jobs_.contains(id); });
            return;
    }
}

// The pool is this thread's alone and is used without the lock, so the
// caller is never held up by a program being started or stopped.
void ExtractionQueue::work() {
    ExtractionPool pool(nullptr);  // its end stops what still runs
    std::map<Id, ExtractionPool::Id> started;
    std::unique_lock lock(mutex_);
    for (;;) {
        std::vector<std::pair<Id, ExtractionPool::Id>> toStop;
        for (auto it = started.begin(); it != started.end();) {
            if (jobs_.at(it->first).state != State::Abandoned) {
                ++it;
                continue;
            }
            toStop.push_back(*it);
            it = started.erase(it);
        }
        if (closing_) return;
        std::vector<std::pair<Id, std::vector<std::string>>> toStart;
        while (running_ < atOnce_ && !queued_.empty()) {
            const Id id = queued_.front();
            queued_.pop_front();
            Job& job = jobs_.at(id);
            job.state = State::Running;
            toStart.emplace_back(id, job.arguments);
            ++running_;
        }
        if (started.empty() && toStart.empty() && toStop.empty()) {
            changed_.wait(lock);
            continue;
        }
        const int wait = running_ < atOnce_ ? roomWaitMilliseconds : fullWaitMilliseconds;
        lock.unlock();

        for (const auto& [id, poolId] : toStop) pool.abandon(poolId);
        for (const auto& [id, arguments] : toStart) started.emplace(id, pool.start(arguments));
        std::vector<std::pair<Id, ProgramEnd>> ended;
        if (toStop.empty() && !started.empty()) {
            pool.waitForAny(wait);
            for (auto it = started.begin(); it != started.end();) {
                if (!pool.hasEnded(it->second)) {
                    ++it;
                    continue;
                }
                ended.emplace_back(it->first, pool.finish(it->second));
                it = started.erase(it);
            }
        }

        lock.lock();
        for (const auto& [id, poolId] : toStop) {
            jobs_.erase(id);
            --running_;
        }
        for (auto& [id, end] : ended) {
            Job& job = jobs_.at(id);
            if (job.state == State::Abandoned) {
                jobs_.erase(id);
            } else {
                job.end = std::move(end);
                job.state = State::Ended;
            }
            --running_;
        }
        if (!toStop.empty() || !ended.empty()) changed_.notify_all();
    }
}

}  // namespace quillbox
