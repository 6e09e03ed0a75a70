#include "extraction_queue.h"

#include <algorithm>
#include <chrono>
#include <utility>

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

// An end is told to the caller only once the next program has started, and
// programs are started with the lock held, on purpose. On a machine whose
// cores the programs fill, a caller woken first takes the core the new
// program needs: letting it go on meanwhile cost a tenth of the run at
// 4,000 students on two cores, and merely waking it first made Linux queue
// the new program behind a running one while the other core stood idle
// (a sixth of the cores' time).
void ExtractionQueue::work() {
    ExtractionPool pool(nullptr);  // its end stops what still runs
    std::map<Id, ExtractionPool::Id> started;
    bool ended = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        for (auto it = started.begin(); it != started.end();) {
            const auto job = jobs_.find(it->first);
            if (job->second.state != State::Abandoned) {
                ++it;
                continue;
            }
            pool.abandon(it->second);
            jobs_.erase(job);
            it = started.erase(it);
            --running_;
            changed_.notify_all();
        }
        if (closing_) return;
        while (running_ < atOnce_ && !queued_.empty()) {
            const Id id = queued_.front();
            queued_.pop_front();
            Job& job = jobs_.at(id);
            job.state = State::Running;
            started.emplace(id, pool.start(job.arguments));
            ++running_;
        }
        if (ended) {
            ended = false;
            changed_.notify_all();
        }
        if (started.empty()) {
            changed_.wait(lock);
            continue;
        }
        const int wait = running_ < atOnce_ ? roomWaitMilliseconds : fullWaitMilliseconds;
        lock.unlock();
        pool.waitForAny(wait);
        lock.lock();
        for (auto it = started.begin(); it != started.end();) {
            if (!pool.hasEnded(it->second)) {
                ++it;
                continue;
            }
            Job& job = jobs_.at(it->first);
            job.end = pool.finish(it->second);
            if (job.state == State::Abandoned) jobs_.erase(it->first);
            else job.state = State::Ended;
            it = started.erase(it);
            --running_;
            ended = true;
        }
    }
}

}  // namespace quillbox
