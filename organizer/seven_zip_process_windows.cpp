#include "seven_zip_process.h"

#include "program_output.h"

#include "windows_text.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

namespace quillbox {

namespace {

constexpr DWORD pollMilliseconds = 30;

void closeIfOpen(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// Anonymous pipes have no overlapped reads: one thread per pipe reads it
// to its end, while the pool's caller stays on its own thread.
class PipeReader {
public:
    using Sink = void (*)(void* owner, const char* data, std::size_t size);

    PipeReader() = default;
    ~PipeReader() { join(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    void start(HANDLE pipe, void* owner, Sink sink) {
        pipe_ = pipe;
        thread_ = std::thread([this, owner, sink] {
            char buffer[16384];
            DWORD got = 0;
            while (ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) sink(owner, buffer, got);
            done_ = true;
        });
    }
    bool done() const { return !thread_.joinable() || done_; }
    void join() {
        if (thread_.joinable()) thread_.join();
        closeIfOpen(pipe_);
    }

private:
    HANDLE pipe_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

}  // namespace

// What 7-Zip prints under Windows: UTF-8, not the console's code page, so
// names read the same as on every other platform.
const std::vector<std::string>& sevenZipOutputSwitches() {
    static const std::vector<std::string> switches{"-sccUTF-8"};
    return switches;
}

struct ExtractionPool::Running {
    HANDLE process = nullptr;
    bool started = false;
    bool reaped = false;
    DWORD exitCode = 0;
    PipeReader out;
    PipeReader err;
    // Written by the readers' threads only until they are joined.
    ProgramOutput output{ProgramOutput::Keep::HeadAndTail};
    ProgramOutput errors{ProgramOutput::Keep::Start};

    ~Running() {
        if (!reaped && process != nullptr) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
        }
        out.join();
        err.join();
        closeIfOpen(process);
    }

    static void keepOutput(void* owner, const char* data, std::size_t size) {
        static_cast<Running*>(owner)->output.add(data, size);
    }
    static void keepErrors(void* owner, const char* data, std::size_t size) {
        static_cast<Running*>(owner)->errors.add(data, size);
    }
    bool done() const { return reaped && out.done() && err.done(); }
};

ExtractionPool::ExtractionPool(std::function<void()> whileWaiting)
    : whileWaiting_(std::move(whileWaiting)) {}

// Each Running ends its program if it still runs.
ExtractionPool::~ExtractionPool() = default;

namespace {

// The ends of a pipe: ours to read, not inherited; the program's to write.
bool makePipe(HANDLE& ourEnd, HANDLE& theirEnd) {
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    if (!CreatePipe(&ourEnd, &theirEnd, &inheritable, 0)) return false;
    SetHandleInformation(ourEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

std::string startFailure(const std::string& program, DWORD error) {
    return "7-Zip could not be started (" + program + "): " + windows::messageOf(error);
}

}  // namespace

ExtractionPool::Id ExtractionPool::start(const std::vector<std::string>& arguments, bool keepAllOutput) {
    const Id id = nextId_++;
    auto running = std::make_unique<Running>();
    if (keepAllOutput) running->output.setKeep(ProgramOutput::Keep::All);

    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               OPEN_EXISTING, 0, nullptr);
    DWORD error = 0;
    if (input == INVALID_HANDLE_VALUE || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite))
        error = GetLastError();

    if (error == 0) {
        // Only these three are handed on, whatever else is inheritable now.
        HANDLE handed[] = {input, outWrite, errWrite};
        SIZE_T listSize = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
        std::vector<char> listBuffer(listSize);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
        const bool withList = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                              UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                                        sizeof handed, nullptr, nullptr);

        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof(startup);
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input;
        startup.StartupInfo.hStdOutput = outWrite;
        startup.StartupInfo.hStdError = errWrite;
        startup.lpAttributeList = withList ? list : nullptr;

        std::wstring program = windows::toWide(arguments[0]);
        std::replace(program.begin(), program.end(), L'/', L'\\');
        // Never through cmd.exe: the program gets the arguments exactly,
        // "%PATH%", "^" and "&" included. No console at all, not even a
        // hidden one: Ctrl+C at ours cannot cut the unpack short (the run
        // stops after this step), and no console host is started for it.
        // Under Wine the program starts that host itself, handing it the
        // pipes' write ends; ended while doing so, it leaves a host that
        // never exits and keeps the pipes open, so their readers never end.
        std::wstring commandLine = windows::commandLineOf(arguments);
        PROCESS_INFORMATION process{};
        const DWORD flags =
            DETACHED_PROCESS | CREATE_UNICODE_ENVIRONMENT | (withList ? EXTENDED_STARTUPINFO_PRESENT : 0);
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &startup.StartupInfo, &process)) {
            CloseHandle(process.hThread);
            running->process = process.hProcess;
            running->started = true;
        } else {
            error = GetLastError();
        }
        if (withList) DeleteProcThreadAttributeList(list);
    }
    // The program holds its own copies now: its end closes the pipes.
    closeIfOpen(input);
    closeIfOpen(outWrite);
    closeIfOpen(errWrite);

    if (!running->started) {
        closeIfOpen(outRead);
        closeIfOpen(errRead);
        running->reaped = true;
        running->errors.assign(startFailure(arguments.empty() ? std::string() : arguments[0], error));
    } else {
        running->out.start(outRead, running.get(), &Running::keepOutput);
        running->err.start(errRead, running.get(), &Running::keepErrors);
    }
    running_.emplace(id, std::move(running));
    return id;
}

void ExtractionPool::reap(Running& running) {
    if (running.reaped) return;
    if (WaitForSingleObject(running.process, 0) != WAIT_OBJECT_0) return;
    GetExitCodeProcess(running.process, &running.exitCode);
    running.reaped = true;
}

void ExtractionPool::pollOnce(int timeoutMilliseconds) {
    std::vector<HANDLE> processes;
    bool readersBusy = false;
    for (auto& [id, running] : running_) {
        if (!running->reaped && processes.size() < MAXIMUM_WAIT_OBJECTS) processes.push_back(running->process);
        if (running->reaped && !running->done()) readersBusy = true;
    }
    // Readers finish soon after their program: a short wait for them.
    const DWORD timeout = readersBusy ? 1 : static_cast<DWORD>(timeoutMilliseconds);
    if (processes.empty())
        Sleep(timeout);
    else
        WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, timeout);
    if (whileWaiting_) whileWaiting_();
    for (auto& [id, running] : running_) reap(*running);
}

ProgramEnd ExtractionPool::finish(Id id) {
    const auto found = running_.find(id);
    if (found == running_.end()) return {};
    Running& running = *found->second;
    while (!running.done()) pollOnce(static_cast<int>(pollMilliseconds));
    running.out.join();
    running.err.join();

    ProgramEnd end;
    end.output = running.output.text();
    end.errors = withoutBlankLines(running.errors.text());
    end.started = running.started;
    if (!end.started) {
        end.startError = end.errors;
        end.errors.clear();
    } else {
        // Windows has no signals: an ending of any kind is an exit code.
        end.exitedNormally = true;
        end.exitStatus = static_cast<int>(running.exitCode);
    }
    running_.erase(found);
    return end;
}

bool ExtractionPool::hasEnded(Id id) const {
    const auto found = running_.find(id);
    return found == running_.end() || found->second->done();
}

void ExtractionPool::waitForAny(int timeoutMilliseconds) { pollOnce(timeoutMilliseconds); }

void ExtractionPool::abandon(Id id) {
    // Running's end terminates the program and waits for it.
    running_.erase(id);
}

}  // namespace quillbox
