#include "program/shown_text.h"

#include <algorithm>

#include "base/text_codec.h"

namespace dumfr {

namespace {

using Index = std::ptrdiff_t;

constexpr char16_t kEllipsis = u'\u2026';

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

Index Size(std::u16string_view text) {
    return static_cast<Index>(text.size());
}

// How many units the beginning and the end keep around the ellipsis.
struct Ends {
    Index head;
    Index tail;
};

Ends EndsFor(Index limit) {
    const Index kept = std::max<Index>(limit - 1, 0);
    return {kept - kept / 2, kept / 2};
}

std::u16string Shortened(std::u16string_view text, Index limit) {
    if (Size(text) <= limit) {
        return std::u16string(text);
    }
    Ends ends = EndsFor(limit);
    if (ends.head > 0 && IsHighSurrogate(text[static_cast<size_t>(ends.head - 1)])) {
        --ends.head;
    }
    if (ends.tail > 0 && IsLowSurrogate(text[text.size() - static_cast<size_t>(ends.tail)])) {
        --ends.tail;
    }
    std::u16string shown(text.substr(0, static_cast<size_t>(ends.head)));
    shown += kEllipsis;
    shown += text.substr(text.size() - static_cast<size_t>(ends.tail));
    return shown;
}

// The position of the end of the nth line (n from 1), or -1 when the text has fewer.
Index EndOfLine(std::u16string_view text, Index n) {
    Index at = -1;
    for (Index line = 0; line < n; ++line) {
        const size_t found = text.find(u'\n', static_cast<size_t>(at + 1));
        if (found == std::u16string_view::npos) {
            return -1;
        }
        at = static_cast<Index>(found);
    }
    return at;
}

// The position of the line feed before the last n lines, or -1 when the text has fewer.
Index BeforeLastLines(std::u16string_view text, Index n) {
    Index at = Size(text);
    for (Index line = 0; line < n; ++line) {
        if (at == 0) {
            return -1;
        }
        const size_t found = text.rfind(u'\n', static_cast<size_t>(at - 1));
        if (found == std::u16string_view::npos) {
            return -1;
        }
        at = static_cast<Index>(found);
    }
    return at;
}

std::u16string WithinLineCount(std::u16string_view text) {
    const Index head = kMostMessageLines / 2;
    const Index tail = kMostMessageLines - head - 1;
    const Index headEnd = EndOfLine(text, head);
    // At least one line between the head and the tail must go, or the text fits as it is.
    const Index beforeDropped = BeforeLastLines(text, tail + 1);
    if (headEnd < 0 || beforeDropped <= headEnd) {
        return std::u16string(text);
    }
    const size_t tailStart = text.find(u'\n', static_cast<size_t>(beforeDropped + 1));
    std::u16string shown(text.substr(0, static_cast<size_t>(headEnd + 1)));
    shown += kEllipsis;
    shown += text.substr(tailStart);
    return shown;
}

// Where a tooltip line of the rest from `from` ends: after the last separator or blank in its
// second half, else at its full length (never between the two halves of a surrogate pair).
Index ToolTipBreak(std::u16string_view line, Index from) {
    const Index end = from + kLongestToolTipLine;
    for (Index at = end - 1; at >= from + kLongestToolTipLine / 2; --at) {
        const char16_t unit = line[static_cast<size_t>(at)];
        if (unit == u'/' || unit == u' ') {
            return at + 1;
        }
    }
    return IsLowSurrogate(line[static_cast<size_t>(end)]) ? end - 1 : end;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t at = 0;
    while (at < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        int length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0 && at + static_cast<size_t>(length) <= utf8.size();
        for (int i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + static_cast<size_t>(i)]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        valid = valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            out += u'\uFFFD';
            ++at;
            continue;
        }
        at += static_cast<size_t>(length);
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        if (IsHighSurrogate(unit) && at + 1 < utf16.size() && IsLowSurrogate(utf16[at + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[at + 1]) - 0xDC00));
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string ShortenedText(std::string_view utf8, Index limit) {
    // A text of at most `limit` bytes has at most `limit` units.
    if (static_cast<Index>(utf8.size()) <= limit) {
        return std::string(utf8);
    }
    return Utf16ToUtf8(Shortened(Utf8ToUtf16(utf8), limit));
}

std::string ShownCp1252Text(std::string_view cp1252, Index limit) {
    if (static_cast<Index>(cp1252.size()) <= limit) {
        return Cp1252ToUtf8(cp1252);
    }
    // Every Windows-1252 byte is one character of the basic plane.
    const Ends ends = EndsFor(limit);
    return Cp1252ToUtf8(cp1252.substr(0, static_cast<size_t>(ends.head))) + "\xE2\x80\xA6" +
           Cp1252ToUtf8(cp1252.substr(cp1252.size() - static_cast<size_t>(ends.tail)));
}

std::string MessageBoxText(std::string_view utf8) {
    std::u16string text = Utf8ToUtf16(utf8);
    std::erase(text, u'\r');
    return Utf16ToUtf8(Shortened(WithinLineCount(text), kLongestShownText));
}

std::string ToolTipLines(std::string_view utf8) {
    const std::u16string text = Shortened(Utf8ToUtf16(utf8), kLongestShownText);
    std::u16string broken;
    size_t lineStart = 0;
    while (true) {
        const size_t lineEnd = std::min(text.find(u'\n', lineStart), text.size());
        const std::u16string_view line(text.data() + lineStart, lineEnd - lineStart);
        Index from = 0;
        while (Size(line) - from > kLongestToolTipLine) {
            const Index end = ToolTipBreak(line, from);
            broken += line.substr(static_cast<size_t>(from), static_cast<size_t>(end - from));
            broken += u'\n';
            from = end;
        }
        broken += line.substr(static_cast<size_t>(from));
        if (lineEnd == text.size()) {
            break;
        }
        broken += u'\n';
        lineStart = lineEnd + 1;
    }
    return Utf16ToUtf8(broken);
}

}  // namespace dumfr
