/*
 * Test support that starts the quillbox-cli binary as a real child process with posix_spawn, with
 * /dev/null as its input. Its standard output and standard error are collected through pipes (or a
 * pseudo-terminal for standard error) until both streams end. A signal can optionally be sent once
 * a caller's condition holds. The file also runs the sample-gradebook script and reads the
 * tab-separated manifest that script writes.
 */
#include "cli_process.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillbox::testing {

namespace {

// Reads both descriptors until each reports its end (a pty reports EIO
// once the child's side is closed).
void drain(int outFd, int errFd, std::string& out, std::string& err,
           const std::function<void()>& meanwhile) {
    // A finished or closed descriptor gets fd -1, which poll ignores; `open` counts the streams
    // still being read.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = (outFd >= 0) + (errFd >= 0);
    char buffer[4096];
    while (open > 0) {
        if (meanwhile) meanwhile();
        // With a `meanwhile` callback, poll wakes every 2 ms so the callback is asked often even
        // while the child is silent; without one it waits indefinitely.
        if (::poll(fds, 2, meanwhile ? 2 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // End of file, or an error such as the EIO a pty gives once the child's side closes,
            // ends that stream for good.
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
    }
}

}  // namespace

CliRun runCli(const std::vector<std::string>& arguments, const std::filesystem::path& workingDir,
              StandardError errTo, StandardOutput outTo, const SignalWhen* signalWhen) {
    int outPipe[2];
    int errRead = -1, errWrite = -1;
    // O_CLOEXEC keeps these ends out of the child except where dup2 places them on descriptors 1
    // and 2. Only then does the parent see end of file once the child is done.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // A pseudo-terminal lets tests see how the program writes when its standard error is a
    // terminal.
    if (errTo == StandardError::Terminal) {
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::fcntl(errRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(errWrite, F_SETFD, FD_CLOEXEC);
    } else {
        int errPipe[2];
        if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        errRead = errPipe[0];
        errWrite = errPipe[1];
    }
    // With the read end closed before the spawn, the child's writes to standard output find no
    // reader and fail with a broken pipe.
    if (outTo == StandardOutput::ClosedPipe) {
        ::close(outPipe[0]);
        outPipe[0] = -1;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);

    std::vector<std::string> all{QUILLBOX_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    // Once spawned, the parent closes its copies of the write ends, so each stream can report its
    // end when the child's copies close.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errWrite);

    CliRun run;
    bool signalled = false;
    std::function<void()> meanwhile;
    if (signalWhen != nullptr) {
        // Sends the signal at most once, the first time `when` holds. It reads `child` by
        // reference; posix_spawn has set it before drain begins.
        meanwhile = [&] {
            if (signalled || !signalWhen->when()) return;
            ::kill(child, signalWhen->signal);
            signalled = true;
        };
    }
    // Both read ends are closed before a failed spawn throws, so no descriptor is left open either
    // way.
    if (spawned == 0) drain(outPipe[0], errRead, run.out, run.err, meanwhile);
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    ::close(errRead);
    if (spawned != 0) throw std::runtime_error("quillbox-cli could not be started");

    int status = 0;
    // waitpid is retried when a signal interrupts it. A child that did not exit normally, e.g. one
    // killed by the signal, leaves exitStatus at -1.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}

void makeSampleGradebook(const std::vector<std::string>& arguments) {
    // The script path comes first as the program, followed by the caller's arguments; it runs in
    // the system's temporary folder.
    std::vector<std::string> all{SAMPLE_GRADEBOOK_SCRIPT};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(runTool(all, std::filesystem::temp_directory_path()), 0)
        << "make-sample-gradebook failed";
}

std::vector<ManifestEntry> readSampleManifest(const std::filesystem::path& manifest) {
    std::vector<ManifestEntry> entries;
    std::ifstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        // Each line is split at its first two tabs into code, folder and path; the path keeps any
        // further tabs.
        const std::size_t folderStart = line.find('\t') + 1;
        const std::size_t pathStart = line.find('\t', folderStart) + 1;
        entries.push_back({line.substr(0, folderStart - 1),
                           line.substr(folderStart, pathStart - 1 - folderStart),
                           line.substr(pathStart)});
    }
    return entries;
}

}  // namespace quillbox::testing
