#include "app/shown_text.h"

#include <QStringList>

#include "app/text_conversion.h"

namespace dumfr {

namespace {

constexpr QChar kEllipsis(u'\u2026');

// How many characters the beginning and the end keep around the ellipsis.
struct Ends {
    qsizetype head;
    qsizetype tail;
};

Ends EndsFor(qsizetype limit) {
    const qsizetype kept = std::max<qsizetype>(limit - 1, 0);
    return {kept - kept / 2, kept / 2};
}

// The position of the end of the nth line (n from 1), or -1 when the text has fewer.
qsizetype EndOfLine(const QString& text, qsizetype n) {
    qsizetype at = -1;
    for (qsizetype line = 0; line < n; ++line) {
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0) {
            return -1;
        }
    }
    return at;
}

// The position of the line feed before the last n lines, or -1 when the text has fewer.
qsizetype BeforeLastLines(const QString& text, qsizetype n) {
    qsizetype at = text.size();
    for (qsizetype line = 0; line < n; ++line) {
        if (at == 0) {
            return -1;
        }
        at = text.lastIndexOf(QLatin1Char('\n'), at - 1);
        if (at < 0) {
            return -1;
        }
    }
    return at;
}

QString WithinLineCount(const QString& text) {
    const qsizetype head = kMostMessageLines / 2;
    const qsizetype tail = kMostMessageLines - head - 1;
    const qsizetype headEnd = EndOfLine(text, head);
    // At least one line between the head and the tail must go, or the text fits as it is.
    const qsizetype beforeDropped = BeforeLastLines(text, tail + 1);
    if (headEnd < 0 || beforeDropped <= headEnd) {
        return text;
    }
    const qsizetype tailStart = text.indexOf(QLatin1Char('\n'), beforeDropped + 1);
    return text.left(headEnd + 1) + kEllipsis + text.mid(tailStart);
}

// Where a tooltip line of the rest from `from` ends: after the last separator or blank in its
// second half, else at its full length (never between the two halves of a surrogate pair).
qsizetype ToolTipBreak(const QString& line, qsizetype from) {
    const qsizetype end = from + kLongestToolTipLine;
    for (qsizetype at = end - 1; at >= from + kLongestToolTipLine / 2; --at) {
        if (line[at] == QLatin1Char('/') || line[at] == QLatin1Char(' ')) {
            return at + 1;
        }
    }
    return line[end].isLowSurrogate() ? end - 1 : end;
}

}  // namespace

QString Shortened(const QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return text;
    }
    Ends ends = EndsFor(limit);
    if (ends.head > 0 && text[ends.head - 1].isHighSurrogate()) {
        --ends.head;
    }
    if (ends.tail > 0 && text[text.size() - ends.tail].isLowSurrogate()) {
        --ends.tail;
    }
    return text.left(ends.head) + kEllipsis + text.right(ends.tail);
}

QString ShownCoreText(std::string_view cp1252, qsizetype limit) {
    if (static_cast<qsizetype>(cp1252.size()) <= limit) {
        return FromCoreText(cp1252);
    }
    // Every Windows-1252 byte is one character of the basic plane.
    const Ends ends = EndsFor(limit);
    return FromCoreText(cp1252.substr(0, static_cast<size_t>(ends.head))) + kEllipsis +
           FromCoreText(cp1252.substr(cp1252.size() - static_cast<size_t>(ends.tail)));
}

QString DisplayText(const QString& message) {
    QString text = message;
    text.remove(QLatin1Char('\r'));
    return Shortened(WithinLineCount(text));
}

QString ToolTipText(const QString& text) {
    const QStringList lines = Shortened(text).split(QLatin1Char('\n'));
    QStringList broken;
    for (const QString& line : lines) {
        qsizetype from = 0;
        while (line.size() - from > kLongestToolTipLine) {
            const qsizetype end = ToolTipBreak(line, from);
            broken << line.mid(from, end - from);
            from = end;
        }
        broken << line.mid(from);
    }
    return broken.join(QLatin1Char('\n'));
}

}  // namespace dumfr
