/*
 * Gives the tests their shared helpers: a temporary folder removed along with its contents, file
 * reads and writes through both std streams and the organizer's own fileops calls, and a launcher
 * that runs an external program such as 7z with its output discarded on Windows and POSIX. It also
 * provides a sorted snapshot of every file under a folder and a scope that changes the current
 * directory and restores it. RecordingUi stores every message, console line and progress change
 * that a run reports, so tests can inspect them afterwards.
 */
#include "test_support.h"

#include "file_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "windows_text.h"

#include <atomic>
#include <random>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quillbox::testing {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a name of this process's own, made only if it is new.
    static std::atomic<unsigned> counter{0};
    // The salt is drawn once per process. Together with the process id and the counter, it keeps
    // names apart both across processes and within one process.
    static const unsigned salt = std::random_device{}();
    for (;;) {
        path_ = fs::temp_directory_path() / ("quillbox-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(salt % 100000) + "-" + std::to_string(counter++));
        // create_directory returns false when the folder already exists, so the loop tries again
        // with the next counter value.
        if (fs::create_directory(path_)) break;
    }
#else
    // mkdtemp replaces the XXXXXX in the buffer itself, which is why path_ is read back from
    // pattern.
    std::string pattern = (fs::temp_directory_path() / "quillbox-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing; when a step fails, files are
    // simply left behind.
    std::error_code error;
    // Tests may leave read-only folders behind; make them writable first.
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Symbolic links are skipped so that no permissions change on a link's target outside the
        // folder.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
}

std::string TempDir::operator/(const std::string& relative) const {
    return (path_ / relative).string();
}

void writeFile(const fs::path& path, const std::string& contents) {
    // Binary mode keeps line endings byte for byte on Windows.
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // Checked after writing, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string contentsOf(const std::string& path) {
    // Asks for at most 1 << 20 (1,048,576) bytes. EXPECT rather than ASSERT lets the test go on
    // with whatever bytes came back.
    const fileops::FileStart start = fileops::readFileStart(path, 1 << 20, false);
    EXPECT_EQ(start.status, fileops::FileStart::Status::Read) << path << ": " << start.reason;
    return start.bytes;
}

void writeContents(const std::string& path, const std::string& contents) {
    const CommandResult written = fileops::writeFile(path, contents, true);
    // ASSERT_TRUE returns only from this helper, yet the calling test is still marked failed.
    ASSERT_TRUE(written.succeeded) << path << ": " << written.reason;
}

#ifdef _WIN32
int runTool(const std::vector<std::string>& arguments, const fs::path& workingDir) {
    // The handle is inheritable and CreateProcessW is called with inheritance on, so the child can
    // use NUL for all three standard handles.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    // Kept in a writable buffer because CreateProcessW may modify the command line it is given.
    std::wstring commandLine = windows::commandLineOf(arguments);
    PROCESS_INFORMATION process{};
    // The program is taken from arguments[0] as the application name, so arguments must not be
    // empty.
    const bool started = CreateProcessW(windows::toWide(arguments[0]).c_str(), commandLine.data(), nullptr,
                                        nullptr, TRUE, CREATE_NO_WINDOW, nullptr, workingDir.c_str(), &startup,
                                        &process) != FALSE;
    // The parent's copy of NUL is closed whether or not the start succeeded; the child holds its
    // own inherited copy.
    CloseHandle(nul);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#else
int runTool(const std::vector<std::string>& arguments, const fs::path& workingDir) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Runs in the child. Exit code 127 marks a failed chdir or exec, so it cannot be told
        // apart from a tool that itself exits with 127.
        if (::chdir(workingDir.c_str()) != 0) ::_exit(127);
        // Input and all output go to /dev/null.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        // execv takes a null-terminated array of char*. The strings live in the parent's copy of
        // arguments, which exists until execv replaces the process.
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried until it reports the child, for example after a signal interrupts the
    // wait.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child killed by a signal yields -1, the same value as a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

void makeArchive(const fs::path& archive, const fs::path& workingDir,
                 const std::vector<std::string>& members, const std::vector<std::string>& switches) {
    // "a" adds members to the archive, and "-bd" turns off 7z's progress indicator.
    std::vector<std::string> arguments{sevenZipProgram, "a", "-bd"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back(archive.string());
    // "--" ends switch parsing, so a member whose name starts with "-" is still read as a file.
    arguments.push_back("--");
    arguments.insert(arguments.end(), members.begin(), members.end());
    ASSERT_EQ(runTool(arguments, workingDir), 0) << "7z a " << archive;
}

std::vector<std::pair<std::string, std::string>> filesUnder(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> files;
    // Throws if root does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so the is_symlink test is what leaves out links to files.
        if (entry.is_regular_file() && !entry.is_symlink())
            files.emplace_back(fs::relative(entry.path(), root).string(), readFile(entry.path()));
    }
    // Sorting by path then contents makes the result independent of the order the directory is
    // walked.
    std::sort(files.begin(), files.end());
    return files;
}

// previous_ is initialised before the body changes the folder, so the destructor always knows
// where to return.
CurrentDirectory::CurrentDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
}

CurrentDirectory::~CurrentDirectory() {
    std::error_code error;
    // If the old folder has gone, the current directory stays where it is instead of the
    // destructor throwing.
    fs::current_path(previous_, error);
}

void RecordingUi::showMessage(const std::string& text, MessageKind kind) {
    messages.push_back({text, kind});
}

void RecordingUi::setProgressMaximum(int newMaximum) { maximum = newMaximum; }

void RecordingUi::incrementProgress() {
    // Clamped at maximum. Example: with maximum 2, three increments leave value at 2.
    value = std::min(value + 1, maximum);
    // Unlike value, this is not lowered by setProgressValue, so it keeps the peak the bar reached.
    highestValue = std::max(highestValue, value);
}

void RecordingUi::setProgressValue(int newValue) { value = newValue; }

// The flush flag is ignored; every line is kept.
void RecordingUi::writeConsoleLine(const std::string& line, bool) { consoleLines.push_back(line); }

}  // namespace quillbox::testing
