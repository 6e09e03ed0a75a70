/*
 * Tests ExtractionQueue. The queue runs the programs added to it with at most setAtOnce of them
 * alive, gives back each one's ProgramEnd through take, and stops or drops entries on abandon and
 * when the queue is destroyed. Each program is a /bin/sh script that leaves files in a TempDir, so
 * the tests read concurrency and process lifetime from the file system and from kill probes, not
 * from the queue's own state.
 */
#include "extraction_queue.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace quillbox {
namespace {

using testing::readFile;
using testing::TempDir;

// The programs here are small shell scripts that leave traces in `dir`.
std::vector<std::string> script(const std::string& text) { return {"/bin/sh", "-c", text}; }

// Entries of `folder` whose names end in `suffix`.
std::vector<fs::path> filesIn(const fs::path& folder, const std::string& suffix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(suffix)) files.push_back(entry.path());
    return files;
}

// Waits (10 s at most) until `folder` holds `count` such entries.
bool waitForFiles(const fs::path& folder, std::size_t count, const std::string& suffix = "") {
    // The folder is polled every 10 ms. Once the 10-second deadline passes the function returns
    // false, so a stalled queue fails the ASSERT instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (filesIn(folder, suffix).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Leaves "<pid>.pid", whole, then sleeps as that process.
const std::string pidThenSleep = "echo $$ > $$.tmp && mv $$.tmp $$.pid && exec sleep 60";

class ExtractionQueueTest : public ::testing::TestWithParam<int> {
protected:
    TempDir dir;
};

// Each program notes how many were running when it started; the queue must
// start the next ones by itself, while nobody takes the ends in.
TEST_P(ExtractionQueueTest, RunsAtMostTheGivenNumberAndGoesOnWhileNobodyWaits) {
    const int atOnce = GetParam();
    fs::create_directories(dir.path() / "running");
    fs::create_directories(dir.path() / "ended");
    // Each run makes running/<pid>, then writes how many entries `running` holds (its own
    // included) into seen.<pid>. It holds for 50 ms so runs overlap, then removes its entry and
    // moves its count into `ended`. With atOnce 3, every count must be 3 or less.
    const std::string body =
        "cd '" + dir.path().string() + "' && mkdir running/$$ && "
        "ls running | wc -l > seen.$$ && sleep 0.05 && rmdir running/$$ && mv seen.$$ ended/";

    ExtractionQueue queue;
    queue.setAtOnce(static_cast<std::size_t>(atOnce));
    std::vector<ExtractionQueue::Id> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(queue.add(script(body)));
    // All 8 runs must finish before the first take, which shows the queue starts the later ones
    // without any caller waiting on it.
    ASSERT_TRUE(waitForFiles(dir.path() / "ended", 8, ""));

    for (const ExtractionQueue::Id id : ids) {
        const ProgramEnd end = queue.take(id, nullptr);
        EXPECT_TRUE(end.started && end.exitedNormally && end.exitStatus == 0) << end.errors;
    }
    for (const auto& seen : fs::directory_iterator(dir.path() / "ended"))
        EXPECT_LE(std::stoi(readFile(seen.path())), atOnce) << seen.path();
}

INSTANTIATE_TEST_SUITE_P(OneAndThreeAtOnce, ExtractionQueueTest, ::testing::Values(1, 3));

TEST(ExtractionQueueEndTest, AbandonStopsARunningProgramAndDropsAQueuedOne) {
    TempDir dir;
    const std::string at = "cd '" + dir.path().string() + "' && ";
    ExtractionQueue queue;
    const auto sleeper = queue.add(script(at + pidThenSleep));
    const auto waiting = queue.add(script(at + "touch waiting-started"));
    ASSERT_TRUE(waitForFiles(dir.path(), 1, ".pid"));
    const pid_t pid = std::stoi(readFile(filesIn(dir.path(), ".pid").front()));

    // The queued program is abandoned first, so it cannot start in the slot the sleeper frees.
    queue.abandon(waiting);
    queue.abandon(sleeper);
    // Signal 0 only probes for the process. ESRCH means no such process exists, so the sleeper was
    // killed and also reaped, not left behind as a zombie.
    EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
    // After abandon the id is forgotten: take gives back a ProgramEnd whose `started` is false.
    EXPECT_EQ(queue.take(sleeper, nullptr).started, false);  // forgotten
    const auto after = queue.add(script(at + "touch after"));
    EXPECT_EQ(queue.take(after, nullptr).exitStatus, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "waiting-started"));
}

TEST(ExtractionQueueEndTest, ItsEndStopsWhatStillRunsAndTakeKeepsTheCallerServed) {
    TempDir dir;
    const std::string at = "cd '" + dir.path().string() + "' && ";
    std::vector<pid_t> pids;
    {
        ExtractionQueue queue;
        queue.setAtOnce(2);
        int calls = 0;
        const auto quick = queue.add(script("sleep 0.2"));
        // The callback passed to take must run at least once while take waits for the 0.2 s
        // program to end.
        EXPECT_EQ(queue.take(quick, [&] { ++calls; }).exitStatus, 0);
        EXPECT_GE(calls, 1);

        for (int i = 0; i < 2; ++i) queue.add(script(at + pidThenSleep));
        ASSERT_TRUE(waitForFiles(dir.path(), 2, ".pid"));
        for (const fs::path& file : filesIn(dir.path(), ".pid")) pids.push_back(std::stoi(readFile(file)));
    }
    // Leaving the block destroyed the queue, and the destruction must have killed both sleepers
    // that were still running.
    ASSERT_EQ(pids.size(), 2u);
    for (const pid_t pid : pids) EXPECT_EQ(::kill(pid, 0), -1) << pid;
}

}  // namespace
}  // namespace quillbox
