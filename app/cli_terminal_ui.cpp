#include "cli_terminal_ui.h"

#include "cli_options.h"

namespace quillbox::cli {

namespace {

// Back to the start of the line and clear it.
const char* const eraseLine = "\r\033[K";

}  // namespace

TerminalRunUi::TerminalRunUi(std::FILE* out, std::FILE* err, Settings settings)
    : out_(out), err_(err), settings_(settings) {
    if (settings_.quiet) settings_.showProgress = false;
}

void TerminalRunUi::showMessage(const std::string& text, MessageKind kind) {
    switch (kind) {
    case MessageKind::CopyCommand:
        if (!settings_.quiet) writeLine(out_, text);
        break;
    case MessageKind::RunSucceeded:
        endProgress();
        writeLine(out_, text);
        break;
    case MessageKind::InputRejected:
        endProgress();
        writeLine(err_, settings_.prefixInputRejected ? std::string(programName) + ": " + text : text);
        break;
    case MessageKind::RunFailed:
    case MessageKind::RunStopped:
        endProgress();
        writeLine(err_, text);
        break;
    }
}

// The bar's own counts are not shown: the students done of the total say
// more on a terminal.
void TerminalRunUi::setProgressMaximum(int) {}
void TerminalRunUi::incrementProgress() {}
void TerminalRunUi::setProgressValue(int) {}

void TerminalRunUi::writeConsoleLine(const std::string& line, bool) {
    // Always flushed, so that the order of lines on both streams holds
    // when they go to one file.
    if (!settings_.quiet) writeLine(out_, line);
}

void TerminalRunUi::reportStage(const std::string& stage, int done, int total) {
    if (!settings_.showProgress) return;
    std::string text = std::string(programName) + ": " + stage;
    if (total > 0) text += ": " + std::to_string(done) + " of " + std::to_string(total) + " students";
    if (text == progressText_ && progressDrawn_) return;
    progressText_ = std::move(text);
    drawProgressLine();
}

void TerminalRunUi::endProgress() {
    eraseProgressLine();
    progressText_.clear();
}

void TerminalRunUi::writeLine(std::FILE* stream, const std::string& text) {
    eraseProgressLine();
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    drawProgressLine();
}

void TerminalRunUi::eraseProgressLine() {
    if (!progressDrawn_) return;
    std::fputs(eraseLine, err_);
    std::fflush(err_);
    progressDrawn_ = false;
}

void TerminalRunUi::drawProgressLine() {
    if (!settings_.showProgress || progressText_.empty()) return;
    std::fputs(eraseLine, err_);
    std::fwrite(progressText_.data(), 1, progressText_.size(), err_);
    std::fflush(err_);
    progressDrawn_ = true;
}

}  // namespace quillbox::cli
