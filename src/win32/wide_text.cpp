/*
 * Converts text between the program's byte encodings and the UTF-16 wide strings of Windows
 * through the shared codec; Windows-1252 takes two steps, first to UTF-8 and then to wide.
 */
#include "win32/wide_text.h"

#include "base/text_codec.h"
#include "program/shown_text.h"

namespace dumfr::win32 {

// wchar_t is one UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string Utf8(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring WideFromCore(std::string_view cp1252) {
    return Wide(Cp1252ToUtf8(cp1252));
}

}  // namespace dumfr::win32
