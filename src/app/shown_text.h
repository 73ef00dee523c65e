#pragma once
// What the window shows of a text that may be far longer than it can lay out. A list file may
// hold a line of millions of characters; a message box or a cell that lays out all of it
// freezes the window for a minute. The core keeps every text whole; only what is shown is cut.

#include <QString>

#include <string_view>

namespace dumfr {

// Longer than any path the system accepts (4096 bytes) with room for the words of a message
// around it, so every text that can name a file is shown whole.
inline constexpr qsizetype kLongestShownText = 5000;
// A message box of more lines would reach below the screen and hide its buttons.
inline constexpr qsizetype kMostMessageLines = 40;
// A longer tooltip goes on over several lines, so that it stays within the screen.
inline constexpr qsizetype kLongestToolTipLine = 100;

// The text itself when it has at most `limit` characters, else its beginning and its end
// around an ellipsis, `limit` characters in all.
QString Shortened(const QString& text, qsizetype limit = kLongestShownText);
// The same for Windows-1252 bytes; only the part that is shown is converted.
QString ShownCoreText(std::string_view cp1252, qsizetype limit = kLongestShownText);

// A message as its box shows it. The core pairs line feed and carriage return the other way
// round, and a Qt label would show the stray carriage return, so it goes; of more lines than a
// box can hold the first and the last stand around an ellipsis line; then the text is
// shortened.
QString DisplayText(const QString& message);

// A cell's text for its tooltip: shortened, and broken into lines of at most
// kLongestToolTipLine characters, after a folder separator or a blank where there is one.
QString ToolTipText(const QString& text);

}  // namespace dumfr
