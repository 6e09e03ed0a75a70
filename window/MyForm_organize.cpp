// The Organize button: hands the five inputs to the organize run and shows
// the run through the window.
#include "MyForm.h"

#include "command_runner.h"
#include "input_checks.h"
#include "organize_run.h"
#include "run_ui.h"
#include "unicode_text.h"

#include <chrono>
#include <thread>
#include <iostream>

namespace Quillbox2021 {

namespace {

// The run's messages in message boxes, its progress on the bar, its console
// lines on standard output. Between steps it lets the window repaint, so the
// bar visibly moves and the desktop does not take the window for hung.
class WindowRunUi final : public quillbox::RunUi {
public:
    WindowRunUi(forms::ProgressBar& progressBar, std::u16string outputDir, const bool& stopRequested)
        : progressBar_(progressBar), outputDir_(std::move(outputDir)), stopRequested_(stopRequested) {}

    ~WindowRunUi() override { showProgress(); }

    void showMessage(const std::string& text, quillbox::MessageKind kind) override {
        showProgress();
        const std::u16string message = toU16(text);
        switch (kind) {
            case quillbox::MessageKind::InputRejected:
                forms::MessageBox::Show(message);
                return;
            case quillbox::MessageKind::CopyCommand: {
                // One box per remaining file is more than a class of 60
                // wants to see: the user may say so once.
                if (copyBoxesSilenced_) return;
                bool silence = false;
                forms::MessageBox::Show(message, caption, forms::MessageBoxButtons::OK,
                                        forms::MessageBoxIcon::None, silenceCaption, silence);
                copyBoxesSilenced_ = silence;
                return;
            }
            case quillbox::MessageKind::RunSucceeded:
            case quillbox::MessageKind::RunStopped:
                showEnding(message, forms::MessageBoxIcon::Information);
                return;
            case quillbox::MessageKind::RunFailed:
                showEnding(message, forms::MessageBoxIcon::Warning);
                return;
        }
    }
    void setProgressMaximum(int maximum) override {
        showProgress();
        progressBar_.Maximum = maximum;
        keepWindowAlive();
    }
    // Steps come by the thousand; the bar takes them when it is next
    // painted, since asking Qt whether each one shows costs a run of 1,000
    // students some 60 ms of CPU.
    void incrementProgress() override {
        ++stepsNotShown_;
        keepWindowAlive();
    }
    void setProgressValue(int value) override {
        stepsNotShown_ = 0;
        progressBar_.Value = value;
        keepWindowAlive();
    }
    void writeConsoleLine(const std::string& line, bool flush) override {
        std::cout << line << '\n';
        if (flush) std::cout.flush();
    }
    bool stopRequested() override { return stopRequested_; }

    // Also called while 7-Zip runs; often enough to keep the window painted,
    // not so often that painting costs the run time of its own.
    void keepWindowAlive() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastRepaint_ < repaintInterval) return;
        lastRepaint_ = now;
        showProgress();
        forms::Application::DoEvents();
    }

private:
    static constexpr auto repaintInterval = std::chrono::milliseconds(30);
    static constexpr const char16_t* caption = u"Quillbox";
    static constexpr const char16_t* silenceCaption = u"Don't show these again during this run";

    static std::u16string toU16(const std::string& text) { return utf16FromUtf8(text); }

    // The last box of a run: what happened, and the way to the result.
    void showEnding(const std::u16string& message, forms::MessageBoxIcon icon) {
        const auto pressed =
            forms::MessageBox::ShowWithButtons(message, caption, icon, {u"Open Output Folder"});
        if (pressed == 0u) forms::Desktop::OpenFolder(outputDir_);
    }

    void showProgress() {
        if (stepsNotShown_ == 0) return;
        progressBar_.Increment(stepsNotShown_);
        stepsNotShown_ = 0;
    }

    forms::ProgressBar& progressBar_;
    std::u16string outputDir_;
    const bool& stopRequested_;
    bool copyBoxesSilenced_ = false;
    int stepsNotShown_ = 0;
    std::chrono::steady_clock::time_point lastRepaint_{};
};

}  // namespace

void MyForm::MarshalString(const std::u16string& s, std::wstring& os) {
    os.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A wchar_t of 32 bits holds a pair of surrogates as one code point.
        if constexpr (sizeof(wchar_t) > sizeof(char16_t)) {
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            else if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD;
        }
        os += static_cast<wchar_t>(c);
    }
}

void MyForm::MarshalString(const std::u16string& s, std::string& os) {
    const std::string utf8 = utf8FromUtf16(s);
    // Up to the first zero, as a C string would end.
    os.assign(utf8.c_str());
}

void MyForm::OrganizeIt_Click(forms::Object*, forms::EventArgs&) {
    // Until the run returns the window paints but drops clicks and keys and
    // will not close; only the run's own message boxes take input.
    const forms::Form::BusyScope busy(*this);

    quillbox::RunInputs inputs;
    MarshalString(sevenZipLocation + SevenZipEXE, inputs.sevenZipCommand);
    MarshalString(rubricFile, inputs.rubric);
    MarshalString(outputDir, inputs.outputDir);
    MarshalString(gradeBookFile, inputs.gradebook);

    stopRequested = false;
    WindowRunUi ui(*progressBar1, outputDir, stopRequested);
    quillbox::DirectCommandRunner runner("extraction1.log");
    runner.setWhileWaiting([&ui] { ui.keepWindowAlive(); });
    const unsigned cores = std::thread::hardware_concurrency();
    quillbox::organizeRun(inputs, runner, ui, cores == 0 ? 1 : static_cast<int>(cores));
}


}  // namespace Quillbox2021
