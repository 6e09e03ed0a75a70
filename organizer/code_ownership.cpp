/*
 * Decides which student's user code claims a file name. The constructor removes duplicate codes,
 * keeping table order, records the students holding each, and indexes each code under its longest
 * letter-or-digit word. Codes with no such word go into a list that is searched in full. ownerId
 * reads a download-form name from its code position; any other name is looked up word by word,
 * each hit is checked for the whole code at the offset it implies, and consider keeps the winner.
 * ownerCode, claims and isRemainingFile all rest on ownerId.
 */
#include "code_ownership.h"

#include "download_name.h"
#include "paths.h"

#include <utility>

namespace quillbox {

namespace {

// ASCII only: every other byte, UTF-8 bytes included, counts as a separator.
bool isWordByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Either end of the text counts as a boundary: "ab12" stands as a word in "x_ab12.zip" but not in
// "ab123".
bool isWholeWordAt(std::string_view text, std::size_t position, std::size_t length) {
    const bool startsWord = position == 0 || !isWordByte(text[position - 1]);
    const bool endsWord =
        position + length == text.size() || !isWordByte(text[position + length]);
    return startsWord && endsWord;
}

struct Word {
    std::size_t offset;
    std::string_view text;
};

// The maximal runs of letters and digits in `text`.
std::vector<Word> wordsOf(std::string_view text) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isWordByte(text[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && isWordByte(text[i])) ++i;
        // Words are views into the caller's text and hold their offset, so they live no longer
        // than that text.
        words.push_back({start, text.substr(start, i - start)});
    }
    return words;
}

// Shared empty result, returned by reference for a code no student holds.
const std::vector<std::size_t> noStudents;

}  // namespace

bool containsCodeAsWord(std::string_view fileName, std::string_view code) {
    if (code.empty()) return false;
    // The search steps one byte at a time, so overlapping hits are tried: for "aa" in "aaa_aa",
    // positions 0 and 1 fail and 4 matches.
    for (auto position = fileName.find(code); position != std::string_view::npos;
         position = fileName.find(code, position + 1)) {
        if (isWholeWordAt(fileName, position, code.size())) return true;
    }
    return false;
}

CodeOwnership::CodeOwnership(std::vector<std::string> userCodes) {
    std::unordered_map<std::string, std::size_t> ids;
    for (std::size_t student = 0; student < userCodes.size(); ++student) {
        std::string& code = userCodes[student];
        // Empty codes get no id and no holders, so studentsWithCode("") returns noStudents.
        if (code.empty()) continue;
        // A repeated code maps to the id of its first sight, and that student is added to its
        // existing holders.
        auto [it, inserted] = ids.try_emplace(code, codes_.size());
        if (inserted) {
            codes_.push_back(std::move(code));
            holders_.emplace_back();
        }
        holders_[it->second].push_back(student);
    }
    // codes_ no longer grows: views into it stay valid.
    for (std::size_t id = 0; id < codes_.size(); ++id) {
        const std::string_view code = codes_[id];
        idOfCode_.emplace(code, id);
        // Every letter-or-digit word of a code that stands in a name as a
        // whole word is a whole word of that name too, so any one word of
        // the code finds it; the longest is the rarest.
        const std::vector<Word> words = wordsOf(code);
        if (words.empty()) {
            withoutWord_.push_back(id);
            continue;
        }
        // Ties keep the earliest word: "ab_cdef_gh" is filed under "cdef" at offset 3.
        const Word* key = &words.front();
        for (const Word& word : words)
            if (word.text.size() > key->text.size()) key = &word;
        byKeyWord_[key->text].push_back({id, key->offset});
    }
}

// Longer wins; at equal length the lower id wins, which is the code whose first holder comes
// earlier in the table.
void CodeOwnership::consider(std::size_t codeId, std::optional<std::size_t>& best) const {
    if (!best) {
        best = codeId;
        return;
    }
    const std::size_t length = codes_[codeId].size();
    const std::size_t bestLength = codes_[*best].size();
    // Ids follow the table order of each code's first holder.
    if (length > bestLength || (length == bestLength && codeId < *best)) best = codeId;
}

std::optional<std::size_t> CodeOwnership::ownerId(std::string_view fileName) const {
    // The download's own name says whose a file is, whatever other codes
    // the rest of it holds (a group hand-in naming classmates, say).
    if (const auto form = downloadNameOf(fileName)) {
        std::optional<std::size_t> owner;
        const std::size_t end = form->attemptPosition;
        // Walks back from the attempt position over each underscore, so each later match is longer
        // and the last one kept is the longest. A miss returns nothing without falling back to the
        // word search.
        for (std::size_t start = end; start-- > 0;) {
            if (fileName[start] != '_') continue;
            const auto found = idOfCode_.find(fileName.substr(start + 1, end - start - 1));
            if (found != idOfCode_.end()) owner = found->second;  // the longest so far
        }
        return owner;
    }
    std::optional<std::size_t> best;
    for (const Word& word : wordsOf(fileName)) {
        const auto found = byKeyWord_.find(word.text);
        if (found == byKeyWord_.end()) continue;
        for (const Candidate& candidate : found->second) {
            // A word that starts before the key's offset in the code cannot hold the code's start,
            // and the check also keeps the subtraction below from wrapping.
            if (word.offset < candidate.keyOffset) continue;
            const std::string_view code = codes_[candidate.codeId];
            const std::size_t start = word.offset - candidate.keyOffset;
            // substr stops at the end of the name, so a code that would run past it fails the
            // comparison.
            if (fileName.substr(start, code.size()) == code &&
                isWholeWordAt(fileName, start, code.size()))
                consider(candidate.codeId, best);
        }
    }
    // Codes without a letter or digit are searched for in full in every name.
    for (const std::size_t id : withoutWord_)
        if (containsCodeAsWord(fileName, codes_[id])) consider(id, best);
    return best;
}

std::optional<std::string_view> CodeOwnership::ownerCode(std::string_view fileName) const {
    const auto id = ownerId(fileName);
    if (!id) return std::nullopt;
    return std::string_view(codes_[*id]);
}

bool CodeOwnership::claims(std::string_view code, std::string_view fileName) const {
    const auto owner = ownerCode(fileName);
    // An empty code never claims a file, even though ownerCode is consulted first.
    return owner && !code.empty() && *owner == code;
}

const std::vector<std::size_t>& CodeOwnership::studentsWithCode(std::string_view code) const {
    const auto found = idOfCode_.find(code);
    return found == idOfCode_.end() ? noStudents : holders_[found->second];
}

bool isRemainingFile(const DirectoryEntry& entry, std::string_view userCode,
                     const CodeOwnership& ownership) {
    return canBeRemainingFile(entry) && ownership.claims(userCode, entry.name);
}

}  // namespace quillbox
