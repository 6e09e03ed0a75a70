/*
 * Converts the organizer's byte-string paths to std::filesystem paths and back, takes file names
 * and extensions from them, and joins folder and name in the platform's style. It also derives the
 * names the run gives its own files: numbered names for taken ones, and hidden partial-copy names,
 * hashed when too long.
 */
#include "paths.h"

namespace quillbox {

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path pathOfUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string_view fileNameOf(std::string_view path) {
    // On Windows either separator ends an element: "C:\in/b.zip" gives "b.zip".
    const auto slash = path.find_last_of(pathSeparator == '/' ? "/" : "\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extensionOf(std::string_view name) {
    if (name == "." || name == "..") return {};
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string listingPath(std::string_view directory, std::string_view name) {
    std::string full(directory);
#ifdef _WIN32
    for (char& c : full)
        if (c == '/') c = '\\';
    // A directory ending in ":" gets no separator ("C:" and "x" give "C:x"); elsewhere an empty
    // directory gives "/x".
    if (!full.empty() && full.back() != '\\' && full.back() != ':') full += '\\';
#else
    if (full.empty() || full.back() != '/') full += '/';
#endif
    full += name;
    return full;
}

}  // namespace quillbox

namespace quillbox {

std::uint64_t hashOf(std::string_view data, std::uint64_t hash) {
    for (const char c : data) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hexOf(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string numberedName(std::string_view name, int number, bool isFolder) {
    // "report.pdf" with 2 gives "report_2.pdf"; ".bashrc", whose last dot is its first byte, gives
    // ".bashrc_2".
    const auto dot = isFolder ? std::string_view::npos : name.rfind('.');
    const std::string suffix = "_" + std::to_string(number);
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + suffix;
    return std::string(name.substr(0, dot)) + suffix + std::string(name.substr(dot));
}

std::string partialCopyNameFor(std::string_view name) {
    std::string partial = "." + std::string(name) + ".quillbox-partial";
    // Long names would not fit: a name made from them does.
    if (partial.size() > 200) partial = ".quillbox-partial-" + hexOf(hashOf(name));
    return partial;
}

}  // namespace quillbox
