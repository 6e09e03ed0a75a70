// Starts the window program as a person would and looks at what it shows:
//   quillbox_smoke_test --program=EXE [--screenshot=PNG] [--seven-zip=DIR]
// The screenshot (the window with its boxes filled) is for people to look
// at. DIR holds the real 7-Zip for Windows (7z.exe and 7z.dll), which a
// click on "Organize it!" with a real gradebook runs.
#include "win32_test_support.h"

#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quillbox::testing::childrenOf;
using quillbox::testing::textOf;

// Paths taken from the command line by main before any test runs; an empty path means the option
// was not given, and each test that needs one asserts on that.
struct Options {
    std::filesystem::path program;
    std::filesystem::path screenshot;
    std::filesystem::path sevenZip;
};

// A function-local static, so main and every test reach the same Options with no global
// initialised in an uncertain order.
Options& options() {
    static Options given;
    return given;
}

// A program started in a process of its own; ended if it outlives the test.
class RunningProgram {
public:
    // The program path goes first in quotes so the child's argument zero stays whole even with
    // spaces; the caller's arguments follow one space later, unparsed, e.g. C:\7z\7z.exe with "x
    // a.zip" gives "\"C:\7z\7z.exe\" x a.zip". An empty folder keeps the test's current folder;
    // otherwise relative names in the arguments resolve inside it.
    explicit RunningProgram(const std::filesystem::path& program, std::wstring arguments = {},
                            const std::filesystem::path& folder = {}) {
        std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // CreateProcessW may write into the command line, hence a mutable buffer; handles are not
        // inherited. On failure process_ stays zeroed and started_ false.
        started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &process_) != FALSE;
    }
    // A zero wait only polls; a child still running is ended with exit code 1, so a failed
    // assertion never leaves it open.
    ~RunningProgram() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    // Copies would close the same handles twice.
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return started_; }
    DWORD processId() const { return process_.dwProcessId; }

    // The program's shown top-level window titled `title`, or null.
    HWND waitForWindow(const std::wstring& title, std::chrono::milliseconds timeout = 30s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // The callback cannot capture, so the process id, title and result travel through
            // LPARAM in this struct.
            struct Search {
                DWORD process;
                const std::wstring* title;
                HWND found = nullptr;
            } search{process_.dwProcessId, &title};
            EnumWindows(
                [](HWND window, LPARAM context) {
                    auto* search = reinterpret_cast<Search*>(context);
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    // Windows of other processes, hidden windows and those with other text are
                    // skipped; for a top-level window WM_GETTEXT gives its title.
                    if (owner != search->process || !IsWindowVisible(window) || textOf(window) != *search->title)
                        return TRUE;
                    search->found = window;
                    // FALSE stops the enumeration at the first match.
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) return search.found;
            std::this_thread::sleep_for(50ms);
        }
        return nullptr;
    }

    // The exit code once the program has ended, or nothing.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout = 30s) const {
        // The timeout becomes milliseconds, e.g. 30 s gives 30000; a timeout or a failed wait
        // gives nullopt, so a comparison with an exit code of 0 fails rather than reading a
        // process still running.
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// What the screen shows of `window`, as a PNG.
bool saveScreenshot(HWND window, const std::filesystem::path& file) {
    RECT place{};
    GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as WIC wants the rows
    info.bmiHeader.biPlanes = 1;
    // 32 bits a pixel makes each row width times 4 bytes with no padding, which is the stride
    // handed to WIC, e.g. 400 pixels wide gives 1600 bytes a row.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    // A DIB section exposes its pixels through bits, which WritePixels reads once BitBlt has
    // filled them.
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    // The old object is put back so the bitmap is no longer selected when DeleteObject runs at the
    // end.
    SelectObject(memory, previous);

    bool saved = false;
    // WIC is a COM library, so COM is started on this thread and ended after the releases below.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    const UINT stride = static_cast<UINT>(width) * 4;
    // The chain stops at the first failed step, leaving saved false. SetPixelFormat may substitute
    // the nearest format it supports, so the GUID is compared afterwards to be sure the encoder
    // takes the bytes as they are.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat32bppBGR) &&
        SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), stride, stride * static_cast<UINT>(height),
                                     static_cast<BYTE*>(bits))) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()))
        saved = true;
    // Releases whatever the chain got as far as creating, wherever it stopped.
    if (frame != nullptr) frame->Release();
    if (encoder != nullptr) encoder->Release();
    if (stream != nullptr) stream->Release();
    if (factory != nullptr) factory->Release();
    CoUninitialize();
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

// Texts in the same order as the windows given, which childrenOf gives in enumeration order.
std::vector<std::wstring> textsOf(const std::vector<HWND>& windows) {
    std::vector<std::wstring> texts;
    for (const HWND window : windows) texts.push_back(textOf(window));
    return texts;
}

TEST(QuillboxSmokeTest, StartsShowsItsWindowAndEndsWhenClosed) {
    const std::filesystem::path program = options().program;
    ASSERT_FALSE(program.empty()) << "--program names the program";
    const RunningProgram quillbox(program);
    ASSERT_TRUE(quillbox.started()) << program;

    const HWND window = quillbox.waitForWindow(L"Quillbox");
    ASSERT_NE(window, nullptr) << "no window titled Quillbox";
    // A positive client width shows the window was laid out, not just created.
    EXPECT_GT(quillbox::testing::clientSizeOf(window).cx, 0);
    // In tab order.
    EXPECT_EQ(textsOf(childrenOf(window, L"Static")),
              (std::vector<std::wstring>{L"Grades Zip File", L"Rubric (*Optional)", L"Output Directory",
                                         L"7-Zip Installation"}));
    // Three empty boxes and a preset 7-Zip folder in the fourth.
    EXPECT_EQ(textsOf(childrenOf(window, L"Edit")),
              (std::vector<std::wstring>{L"", L"", L"", L"C:\\Program Files (x86)\\7-Zip"}));
    EXPECT_EQ(textsOf(childrenOf(window, L"Button")),
              (std::vector<std::wstring>{L"Browse", L"Browse", L"Browse", L"Organize it!", L"Browse"}));
    // PROGRESS_CLASSW is the common controls' progress bar class; exactly one is expected.
    EXPECT_EQ(childrenOf(window, PROGRESS_CLASSW).size(), 1U);

    // Posted rather than sent, as the title bar's close button does, so the test never waits on
    // the program's handling; a clean close must then end the process with 0.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(quillbox.waitForExit(), std::optional<DWORD>(0));
}

// The message boxes `process` shows now.
std::vector<HWND> messageBoxesOf(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    // Collects every visible window of the process with the standard dialog class "#32770", which
    // message boxes use; the callback always returns TRUE so none is missed.
    EnumWindows(
        [](HWND window, LPARAM context) {
            auto* search = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search->process && IsWindowVisible(window) && quillbox::testing::classOf(window) == L"#32770")
                search->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Each caption followed by "|", e.g. buttons OK and Cancel give "OK|Cancel|"; the result is only
// searched for one caption.
std::wstring buttonTexts(HWND box) {
    std::wstring texts;
    for (const HWND button : childrenOf(box, L"Button")) texts += textOf(button) + L"|";
    return texts;
}

// A person's run: the four boxes filled, "Organize it!" clicked, each
// message box answered (the copy boxes silenced by their check box), the
// last one's OK pressed; the students' folders are then on disk.
TEST(QuillboxSmokeTest, OrganizesAGradebookAsAPersonWould) {
    ASSERT_FALSE(options().sevenZip.empty()) << "--seven-zip names 7-Zip's folder";
    const std::filesystem::path sevenZip = options().sevenZip / L"7z.exe";
    const quillbox::testing::TempDir dir;
    const std::filesystem::path source = dir / L"source";
    const std::filesystem::path out = dir / L"Sorted hand-ins";
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(out);
    // Every member of the gradebook starts with one of these two stems; the checks at the end
    // expect them grouped into one folder per student.
    const std::wstring zoe = L"Essay_zorsted1_attempt_2024-03-01-10-00-00";
    const std::wstring lei = L"Essay_lilei2_attempt_2024-03-02-11-00-00";
    // The information files carry each student's name, from which the output folders checked below
    // are named.
    quillbox::testing::writeFile(source / (zoe + L".txt"), "Name: Zo\xC3\xAB \xC3\x98rsted (zorsted1)\n");
    quillbox::testing::writeFile(source / (zoe + L"_notes.docx"), "notes");
    quillbox::testing::writeFile(source / (lei + L".txt"), "Name: \xE6\x9D\x8E\xE9\x9B\xB7 (lilei2)\n");
    quillbox::testing::writeFile(source / (lei + L"_essay.docx"), "essay");
    // main.c is packed into lei's code zip below and not added to the gradebook itself, so finding
    // it in lei's folder proves the nested archive was unpacked.
    quillbox::testing::writeFile(source / L"main.c", "int main;");
    {
        // 7z runs inside source so members are stored without folders; -bso0 and -bsp0 silence its
        // output and progress. The scope ends the process before the next step.
        const RunningProgram pack(sevenZip, L"a -bso0 -bsp0 \"" + lei + L"_code.zip\" main.c", source);
        ASSERT_EQ(pack.waitForExit(), std::optional<DWORD>(0));
    }
    const std::filesystem::path gradebook = dir / L"grades.zip";
    {
        // The wildcard after zoe takes both of zoe's files; the gradebook path is absolute since
        // 7z's current folder is source.
        const RunningProgram pack(sevenZip, L"a -bso0 -bsp0 \"" + gradebook.wstring() + L"\" \"" + zoe +
                                                L"*\" \"" + lei + L".txt\" \"" + lei + L"_essay.docx\" \"" +
                                                lei + L"_code.zip\"",
                                  source);
        ASSERT_EQ(pack.waitForExit(), std::optional<DWORD>(0));
    }

    const RunningProgram quillbox(options().program, {}, dir.path());
    const HWND window = quillbox.waitForWindow(L"Quillbox");
    ASSERT_NE(window, nullptr);
    const std::vector<HWND> boxes = childrenOf(window, L"Edit");
    // The boxes in tab order: gradebook, rubric, output and 7-Zip folder, matching inputs below.
    ASSERT_EQ(boxes.size(), 4U);
    // Absolute, with its drive: the program runs in another folder.
    const std::wstring inputs[] = {gradebook.wstring(), L"", out.wstring(),
                                   std::filesystem::absolute(options().sevenZip).wstring()};
    // WM_SETTEXT fills each box as if typed; the rubric box stays empty.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        SendMessageW(boxes[i], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(inputs[i].c_str()));
    const std::filesystem::path screenshot = options().screenshot;
    if (!screenshot.empty()) {
        // Taken after filling and before the click, so it shows the filled boxes; a failed save is
        // reported without stopping the run.
        EXPECT_TRUE(saveScreenshot(window, screenshot)) << screenshot;
    }

    const std::vector<HWND> buttons = childrenOf(window, L"Button");
    const auto organize = std::find_if(buttons.begin(), buttons.end(),
                                       [](HWND button) { return textOf(button) == L"Organize it!"; });
    ASSERT_NE(organize, buttons.end());
    // Posted so this thread is free while the program unpacks and shows its modal boxes, which
    // only this loop can answer.
    PostMessageW(*organize, BM_CLICK, 0, 0);

    std::vector<std::wstring> shown;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Every 100 ms, for up to 60 s, at most one box is answered per pass: answering it can close
    // it or open the next, which makes the rest of the list stale.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        for (const HWND box : messageBoxesOf(quillbox.processId())) {
            const HWND text = GetDlgItem(box, 0xFFFF);
            // A dialog without the message text control is left for a later pass.
            if (text == nullptr) continue;
            shown.push_back(textOf(text));
            // Only the final box offers "Open Output Folder"; ended reflects the box just
            // answered.
            ended = buttonTexts(box).find(L"Open Output Folder") != std::wstring::npos;
            // A copy box: tick "Don't show these again", then OK.
            if (const HWND silence = GetDlgItem(box, 100)) SendMessageW(silence, BM_CLICK, 0, 0);
            // OK closes every box, the final one included, so no folder window is opened.
            SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            break;
        }
    }
    std::string texts;
    for (const std::wstring& text : shown) {
        // The UTF-16 text is turned into UTF-8 through path so gtest can print it; "---" separates
        // the boxes.
        const std::u8string utf8 = std::filesystem::path(text).u8string();
        texts += std::string(utf8.begin(), utf8.end()) + "\n---\n";
    }
    ASSERT_TRUE(ended) << "no final box; boxes shown:\n" << texts;
    // shown holds at least the final box here, since ended was set only after pushing its text.
    EXPECT_NE(shown.back().find(L"Gradebook Successfully unpacked"), std::wstring::npos) << shown.back();
    EXPECT_EQ(shown.size(), 2U) << "one copy box, silenced, and the final box";

    // u8 literals, so the expected names do not depend on the code page.
    const std::filesystem::path zoeFolder = out / std::filesystem::path(u8"Zo\u00EB \u00D8rsted");
    const std::filesystem::path leiFolder = out / std::filesystem::path(u8"\u674E\u96F7");
    EXPECT_TRUE(std::filesystem::is_regular_file(zoeFolder / (zoe + L".txt")));
    EXPECT_TRUE(std::filesystem::is_regular_file(zoeFolder / (zoe + L"_notes.docx")));
    EXPECT_TRUE(std::filesystem::is_regular_file(leiFolder / (lei + L"_essay.docx")));
    EXPECT_TRUE(std::filesystem::is_regular_file(leiFolder / L"main.c")) << "the zip hand-in is unpacked";
    // The run deletes the gradebook once it has sorted everything.
    EXPECT_FALSE(std::filesystem::exists(gradebook)) << "deleted once all was sorted";

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(quillbox.waitForExit(), std::optional<DWORD>(0));
}

// The organize run unpacks with 7z.exe and its 7z.dll: both are there and
// work under this Windows.
TEST(SevenZipForWindowsTest, PacksAndUnpacksAZipAndA7z) {
    ASSERT_FALSE(options().sevenZip.empty()) << "--seven-zip names 7-Zip's folder";
    const std::filesystem::path sevenZip = options().sevenZip / L"7z.exe";
    const quillbox::testing::TempDir dir;
    quillbox::testing::writeFile(dir / L"notes.txt", "Ann Lee (ann.lee)\n");
    // The same file is packed and unpacked in both formats; SCOPED_TRACE names the archive in any
    // failure.
    for (const wchar_t* archive : {L"hand-in.zip", L"hand-in.7z"}) {
        SCOPED_TRACE(std::filesystem::path(archive).string());
        const RunningProgram pack(sevenZip, std::wstring(L"a -bso0 -bsp0 ") + archive + L" notes.txt",
                                  dir.path());
        ASSERT_TRUE(pack.started()) << sevenZip;
        EXPECT_EQ(pack.waitForExit(), std::optional<DWORD>(0));
        // x keeps folder paths and -oout extracts into the folder out under dir.
        const RunningProgram unpack(sevenZip, std::wstring(L"x -bso0 -bsp0 -oout ") + archive, dir.path());
        EXPECT_EQ(unpack.waitForExit(), std::optional<DWORD>(0));
        std::ifstream unpacked(dir / L"out" / L"notes.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unpacked), {}), "Ann Lee (ann.lee)\n");
        // Closed first, since Windows will not delete a file that is still open.
        unpacked.close();
        // Removed so the next archive extracts into an empty folder.
        std::filesystem::remove_all(dir / L"out");
    }
}

}  // namespace

// Options come from GetCommandLineW rather than argv, so they arrive as UTF-16 and survive
// whatever InitGoogleTest does to argv.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The options in UTF-16, whatever the code page.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        const std::wstring_view argument = arguments[i];
        for (auto [name, value] : {std::pair{L"--program=", &options().program},
                                   std::pair{L"--screenshot=", &options().screenshot},
                                   std::pair{L"--seven-zip=", &options().sevenZip}}) {
            // The text after the prefix becomes the path, e.g. "--program=C:\q\quillbox.exe" sets
            // program to C:\q\quillbox.exe; a repeated option overrides the earlier one and
            // unknown arguments are ignored.
            if (argument.starts_with(name)) *value = argument.substr(std::wstring_view(name).size());
        }
    }
    // Frees the array CommandLineToArgvW allocated, after its strings were copied into the paths.
    LocalFree(arguments);
    return RUN_ALL_TESTS();
}
