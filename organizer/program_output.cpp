/*
 * Keeps a program's output within fixed bounds and tidies error text for display.
 * ProgramOutput::add stores everything, only the first 16 KiB, or the first 64 KiB plus a sliding
 * last 64 KiB, depending on its mode. text() joins head and tail with a "[...]" line once tail
 * bytes have been dropped. withoutBlankLines trims trailing spaces and carriage returns and drops
 * the lines left empty.
 */
#include "program_output.h"

#include <algorithm>
#include <string_view>

namespace quillbox {

namespace {

constexpr std::size_t maxKeptStart = 16 * 1024;
// 7-Zip's standard output is short unless an archive has many members.
constexpr std::size_t maxKeptHead = 64 * 1024;
constexpr std::size_t maxKeptTail = 64 * 1024;

}  // namespace

void ProgramOutput::add(const char* data, std::size_t size) {
    std::string_view rest(data, size);
    switch (keep_) {
        case Keep::All: head_.append(rest); return;
        case Keep::Start:
            if (head_.size() < maxKeptStart)
                head_.append(rest.substr(0, std::min(rest.size(), maxKeptStart - head_.size())));
            return;
        case Keep::HeadAndTail: break;
    }
    if (head_.size() < maxKeptHead) {
        // The head fills first: 70 KiB arriving at once puts 64 KiB in the head and 6 KiB in the
        // tail.
        const std::size_t take = std::min(rest.size(), maxKeptHead - head_.size());
        head_.append(rest.substr(0, take));
        rest.remove_prefix(take);
    }
    if (rest.empty()) return;
    tail_.append(rest);
    if (tail_.size() > maxKeptTail) {
        tail_.erase(0, tail_.size() - maxKeptTail);
        cut_ = true;
    }
}

std::string ProgramOutput::text() const {
    return head_ + (cut_ ? "\n[...]\n" : "") + tail_;
}

std::string withoutBlankLines(const std::string& text) {
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (!line.empty()) {
            if (!result.empty()) result += '\n';
            result += line;
        }
        start = end + 1;
    }
    return result;
}

}  // namespace quillbox
