#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dumfr {

// Texts inside the program are Windows-1252 bytes; the file system and the window speak UTF-8.
// The five bytes Windows-1252 leaves unassigned (81 8D 8F 90 9D) map to the C1 control
// characters of the same number, so every byte string survives the round trip.

// Every Windows-1252 byte string has a UTF-8 form.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Empty when the text is not valid UTF-8 or holds a character Windows-1252 cannot hold.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// For showing a name to the user only: characters Windows-1252 cannot hold (and invalid UTF-8
// bytes) become '?'. Never use the result as a path.
std::string Utf8ToCp1252ForDisplay(std::string_view utf8);

}  // namespace dumfr
