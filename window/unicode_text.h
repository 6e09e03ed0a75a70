#pragma once

#include <string>
#include <string_view>

// The window's UTF-16 text and the organize run's UTF-8 paths, converted in
// plain C++ on every platform. What is not valid in the source (a lone
// surrogate, a broken UTF-8 sequence) becomes U+FFFD.
namespace Quillbox2021 {

std::string utf8FromUtf16(std::u16string_view text);
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace Quillbox2021
