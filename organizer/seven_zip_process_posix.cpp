/*
 * Starts programs with posix_spawn and gathers their standard output and error through
 * non-blocking pipes, noticing each exit through a process descriptor from pidfd_open. start()
 * adds a Running under a fresh id. pollOnce() polls every open pipe and process descriptor at
 * once, reads what is ready into that program's ProgramOutput and reaps programs that exited.
 * finish() repeats pollOnce until its program is reaped and both pipes are at their end, then
 * turns the wait status into a ProgramEnd and drops the entry.
 */
#include "seven_zip_process.h"

#include "program_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace quillbox {

namespace {

constexpr int pollMilliseconds = 30;

std::string errorText(int error) { return std::system_category().message(error); }

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what the pipe holds now; closes it at its end (or on an error).
void readAvailable(int& fd, ProgramOutput& into) {
    char buffer[16384];
    // Returns when the pipe is empty for now; read returning 0 (the writer closed) or a lasting
    // error closes fd, which ends the loop and marks that stream finished.
    while (fd >= 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) into.add(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR) continue;
        else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        else closeIfOpen(fd);
    }
}

}  // namespace

// p7zip prints names as the locale has them: UTF-8 here.
const std::vector<std::string>& sevenZipOutputSwitches() {
    static const std::vector<std::string> none;
    return none;
}

struct ExtractionPool::Running {
    pid_t pid = -1;
    int processFd = -1;
    int outFd = -1;
    int errFd = -1;
    bool reaped = false;
    int status = 0;
    ProgramOutput output{ProgramOutput::Keep::HeadAndTail};
    ProgramOutput errors{ProgramOutput::Keep::Start};

    ~Running() {
        closeIfOpen(processFd);
        closeIfOpen(outFd);
        closeIfOpen(errFd);
    }

    // The exit alone is not enough: output written just before exiting may still sit in the pipes
    // until they are read to their end.
    bool done() const { return reaped && outFd < 0 && errFd < 0; }
};

ExtractionPool::ExtractionPool(std::function<void()> whileWaiting)
    : whileWaiting_(std::move(whileWaiting)) {}

// Programs still running are killed and waited for; each Running then closes its own descriptors.
ExtractionPool::~ExtractionPool() {
    for (auto& [id, running] : running_) {
        if (!running->reaped) {
            ::kill(running->pid, SIGKILL);
            ::waitpid(running->pid, nullptr, 0);
        }
    }
}

ExtractionPool::Id ExtractionPool::start(const std::vector<std::string>& arguments,
                                         bool keepAllOutput) {
    const Id id = nextId_++;
    auto running = std::make_unique<Running>();
    if (keepAllOutput) running->output.setKeep(ProgramOutput::Keep::All);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int startError = 0;
    // O_CLOEXEC keeps these pipes out of every spawned program; the dup2 actions still give the
    // child its standard output and error, since a descriptor made by dup2 lacks that flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) startError = errno;

    if (startError == 0) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);

        // A process group of its own: Ctrl+C at the terminal asks the run to
        // stop after this step; it does not cut the unpack short.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Group 0 puts the child in a new group whose id is its own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // argv[0] is used as the path, without a PATH search; posix_spawn returns its error number
        // rather than setting errno.
        startError =
            ::posix_spawn(&running->pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The parent must drop its write ends, or the pipes never reach their end after the program
    // exits and done() never becomes true.
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    running->outFd = outPipe[0];
    running->errFd = errPipe[0];
    // Our ends never block: a program's last output is read to its end as
    // soon as it has exited, in the same wake-up.
    for (const int fd : {running->outFd, running->errFd})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // A failed start is recorded as already reaped with status -1 and the reason in errors; pid
    // stays -1, so finish() returns at once and reports it as startError.
    if (startError != 0) {
        closeIfOpen(running->outFd);
        closeIfOpen(running->errFd);
        running->reaped = true;
        running->status = -1;
        running->errors.assign("7-Zip could not be started (" + arguments[0] + "): " +
                               errorText(startError));
    } else {
        // If pidfd_open fails this stores -1, and pollOnce checks the program with WNOHANG
        // instead.
        running->processFd = static_cast<int>(::syscall(SYS_pidfd_open, running->pid, 0));
    }
    running_.emplace(id, std::move(running));
    return id;
}

void ExtractionPool::reap(Running& running) {
    if (running.reaped) return;
    int status = 0;
    // A descriptor is still open here only when it has become readable, that is once the program
    // exited, so the blocking wait returns at once; without one, WNOHANG avoids stalling.
    const bool blocking = running.processFd >= 0;
    const pid_t done = ::waitpid(running.pid, &status, blocking ? 0 : WNOHANG);
    if (done == running.pid) {
        running.reaped = true;
        running.status = status;
        closeIfOpen(running.processFd);
    } else if (done < 0 && errno != EINTR) {
        running.reaped = true;
        running.status = -1;
        closeIfOpen(running.processFd);
    }
}

void ExtractionPool::pollOnce(int timeoutMilliseconds) {
    std::vector<pollfd> watched;
    std::vector<std::pair<Running*, int>> owners;  // 0 out, 1 err, 2 process
    bool needsPolling = false;  // a program without a process descriptor
    for (auto& [id, running] : running_) {
        Running& r = *running;
        if (r.outFd >= 0) {
            watched.push_back({r.outFd, POLLIN, 0});
            owners.emplace_back(&r, 0);
        }
        if (r.errFd >= 0) {
            watched.push_back({r.errFd, POLLIN, 0});
            owners.emplace_back(&r, 1);
        }
        if (!r.reaped && r.processFd >= 0) {
            watched.push_back({r.processFd, POLLIN, 0});
            owners.emplace_back(&r, 2);
        } else if (!r.reaped) {
            needsPolling = true;
        }
    }
    // With a program lacking a process descriptor, 30 ms becomes 5 ms so its exit is noticed
    // sooner.
    const int timeout = needsPolling ? std::min(timeoutMilliseconds, 5) : timeoutMilliseconds;
    const int ready = watched.empty() ? 0 : ::poll(watched.data(), watched.size(), timeout);
    if (whileWaiting_) whileWaiting_();
    if (ready < 0 && errno != EINTR) {
        // Nothing can be watched any more: wait for the programs plainly.
        for (auto& [id, running] : running_) {
            closeIfOpen(running->outFd);
            closeIfOpen(running->errFd);
            closeIfOpen(running->processFd);
            reap(*running);
        }
        return;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
        // revents also reports POLLHUP and POLLERR, so a closed pipe is read here and
        // readAvailable then closes it.
        if (watched[i].revents == 0) continue;
        Running& r = *owners[i].first;
        const int which = owners[i].second;
        if (which == 2) {
            // Exited: what it wrote is all in its pipes now.
            reap(r);
            readAvailable(r.outFd, r.output);
            readAvailable(r.errFd, r.errors);
            continue;
        }
        readAvailable(which == 0 ? r.outFd : r.errFd, which == 0 ? r.output : r.errors);
    }
    if (needsPolling) {
        for (auto& [id, running] : running_)
            if (!running->reaped && running->processFd < 0) reap(*running);
    }
}

ProgramEnd ExtractionPool::finish(Id id) {
    const auto found = running_.find(id);
    if (found == running_.end()) return {};
    Running& running = *found->second;
    while (!running.done()) pollOnce(pollMilliseconds);

    ProgramEnd end;
    end.output = running.output.text();
    end.errors = withoutBlankLines(running.errors.text());
    const int status = running.status;
    end.started = running.pid > 0;
    if (!end.started) {
        end.startError = end.errors;
        end.errors.clear();
    } else if (status >= 0 && WIFEXITED(status)) {
        end.exitedNormally = true;
        end.exitStatus = WEXITSTATUS(status);
    } else if (status >= 0 && WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    // Erasing closes the descriptors; finish() on this id again returns a default ProgramEnd, with
    // started false.
    running_.erase(found);
    return end;
}

bool ExtractionPool::hasEnded(Id id) const {
    const auto found = running_.find(id);
    return found == running_.end() || found->second->done();
}

void ExtractionPool::waitForAny(int timeoutMilliseconds) { pollOnce(timeoutMilliseconds); }

void ExtractionPool::abandon(Id id) {
    const auto found = running_.find(id);
    if (found == running_.end()) return;
    Running& running = *found->second;
    // SIGKILL, then a blocking waitpid, so the entry is dropped only after the program is gone.
    if (!running.reaped) {
        ::kill(running.pid, SIGKILL);
        ::waitpid(running.pid, nullptr, 0);
    }
    running_.erase(found);
}

}  // namespace quillbox
