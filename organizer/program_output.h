#pragma once

#include <cstddef>
#include <string>

namespace quillbox {

// What a started program writes to one of its streams, as much of it as is
// worth keeping: all of it, or for a long standard output its head and its
// tail (they say what happened), or the first part of its standard error.
class ProgramOutput {
public:
    enum class Keep { All, HeadAndTail, Start };
    explicit ProgramOutput(Keep keep = Keep::HeadAndTail) : keep_(keep) {}

    void setKeep(Keep keep) { keep_ = keep; }
    void add(const char* data, std::size_t size);
    // Set outright, as the reason a program could not be started.
    void assign(std::string text) { head_ = std::move(text); }
    std::string text() const;

private:
    Keep keep_;
    std::string head_;
    std::string tail_;
    bool cut_ = false;
};

// 7-Zip spaces its messages with blank lines; a message box needs none.
std::string withoutBlankLines(const std::string& text);

}  // namespace quillbox
