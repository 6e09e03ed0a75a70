/*
 * Writes a RunRecord as line-based text and reads it back. Each line is a kind word followed by
 * tab-separated fields, and every field is escaped so that no tab or line end inside it can split
 * the line. parse() undoes the escaping and rejects the whole text on a wrong first line, a
 * malformed escape, an unknown kind or wrong field count, a last line without its newline, or no
 * "end" line. serialize() writes "end" last, so a record cut short is refused.
 */
#include "run_record.h"

#include <cstdio>

namespace quillbox {

namespace {

// The record's first line; parse() rejects text whose first line differs.
constexpr std::string_view header = "quillbox run record 1";

// Names may hold any byte but "/" and NUL: tabs, line ends and "%" are
// written as "%XX" so that one entry stays one line.
std::string escaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20, DEL and '%' become "%XX" in uppercase hex: a tab (0x09) becomes "%09"
        // and '%' itself "%25", so a literal percent is never read back as an escape.
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            // Room for '%', two digits and the terminating NUL.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            result += code;
        } else {
            result += c;
        }
    }
    return result;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // A '%' needs two characters after it; "ab%4" at the end of a field makes the whole record
        // invalid.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // Without a tab, `tab` is npos and substr takes the rest of the line. An empty line gives
        // one empty field, so fields.front() in parse() always exists.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

void addLine(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) text += '\t';
        text += escaped(field);
        first = false;
    }
    text += '\n';
}

}  // namespace

std::string RunRecord::serialize() const {
    std::string text(header);
    text += '\n';
    addLine(text, {"gradebook", gradebookFingerprint});
    // parse() reads any state other than "unpacked" as not unpacked.
    addLine(text, {"state", unpacked ? "unpacked" : "unpacking"});
    for (const Student& student : students)
        addLine(text, {"student", student.infoFile, student.name, student.code});
    for (const Archive& archive : archives) addLine(text, {"archive", archive.name, archive.code});
    for (const std::string& folder : foldersWithEarlierWork) addLine(text, {"earlier-work", folder});
    for (const Parked& entry : parked) addLine(text, {"parked", entry.folder, entry.file});
    addLine(text, {"end"});
    return text;
}

std::optional<RunRecord> RunRecord::parse(std::string_view text) {
    const auto firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != header) return std::nullopt;
    RunRecord record;
    bool ended = false;
    std::size_t start = firstEnd + 1;
    // Lines after "end" are still parsed, and a repeated gradebook or state line overrides the
    // earlier one.
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        std::vector<std::string> fields;
        for (const std::string_view field : fieldsOf(text.substr(start, end - start))) {
            auto plain = unescaped(field);
            if (!plain) return std::nullopt;
            fields.push_back(std::move(*plain));
        }
        start = end + 1;
        const std::string& kind = fields.front();
        if (kind == "gradebook" && fields.size() == 2) {
            record.gradebookFingerprint = fields[1];
        } else if (kind == "state" && fields.size() == 2) {
            record.unpacked = fields[1] == "unpacked";
        } else if (kind == "student" && fields.size() == 4) {
            record.students.push_back({fields[1], fields[2], fields[3]});
        } else if (kind == "archive" && fields.size() == 3) {
            record.archives.push_back({fields[1], fields[2]});
        } else if (kind == "earlier-work" && fields.size() == 2) {
            // A set: repeated earlier-work lines collapse into one.
            record.foldersWithEarlierWork.insert(fields[1]);
        } else if (kind == "parked" && fields.size() == 3) {
            record.parked.push_back({fields[1], fields[2]});
        } else if (kind == "end" && fields.size() == 1) {
            ended = true;
        } else {
            return std::nullopt;
        }
    }
    if (!ended) return std::nullopt;
    return record;
}

}  // namespace quillbox
