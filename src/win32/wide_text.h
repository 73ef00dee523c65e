#pragma once
// Texts cross into the Windows API here: the core keeps Windows-1252 bytes and native (UTF-8)
// paths, the wide API takes UTF-16.

#include <string>
#include <string_view>

namespace dumfr::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// A core text (Windows-1252) as the window shows it.
std::wstring WideFromCore(std::string_view cp1252);

}  // namespace dumfr::win32
