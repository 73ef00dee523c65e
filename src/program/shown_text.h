#pragma once
// What a window shows of a text that may be far longer than it can lay out. A list file may
// hold a line of millions of characters; a message box or a cell that lays out all of it
// freezes the window for a minute. The core keeps every text whole; only what is shown is cut.
//
// Texts here are UTF-8; lengths count UTF-16 units, which is what the windows of every
// platform lay out, and a character outside the basic plane is never split.

#include <cstddef>
#include <string>
#include <string_view>

namespace dumfr {

// Longer than any path the system accepts (4096 bytes) with room for the words of a message
// around it, so every text that can name a file is shown whole.
inline constexpr std::ptrdiff_t kLongestShownText = 5000;
// A message box of more lines would reach below the screen and hide its buttons.
inline constexpr std::ptrdiff_t kMostMessageLines = 40;
// A longer tooltip goes on over several lines, so that it stays within the screen.
inline constexpr std::ptrdiff_t kLongestToolTipLine = 100;

// The text itself when it has at most `limit` units, else its beginning and its end around an
// ellipsis, `limit` units in all (one fewer where a character would be split).
std::string ShortenedText(std::string_view utf8, std::ptrdiff_t limit = kLongestShownText);
// The same for Windows-1252 bytes, as UTF-8; only the part that is shown is converted.
std::string ShownCp1252Text(std::string_view cp1252, std::ptrdiff_t limit = kLongestShownText);

// A message as its box shows it. The core pairs line feed and carriage return the other way
// round, and a box would show the stray carriage return, so it goes; of more lines than a box
// can hold the first and the last stand around an ellipsis line; then the text is shortened.
std::string MessageBoxText(std::string_view utf8);

// A cell's text for its tooltip: shortened, and broken into lines of at most
// kLongestToolTipLine units, after a folder separator or a blank where there is one.
std::string ToolTipLines(std::string_view utf8);

// The conversions the rules work in; invalid UTF-8 becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace dumfr
