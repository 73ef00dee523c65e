/*
 * Puts the core's byte-string text rules behind QString: input goes to native UTF-8 where needed,
 * and the result comes back.
 */
#include "app/shown_text.h"

#include "app/text_conversion.h"

namespace dumfr {

QString Shortened(const QString& text, qsizetype limit) {
    // A text exactly at the limit returns as it is, unconverted.
    if (text.size() <= limit) {
        return text;
    }
    return FromNative(ShortenedText(ToNative(text), limit));
}

QString ShownCoreText(std::string_view cp1252, qsizetype limit) {
    return FromNative(ShownCp1252Text(cp1252, limit));
}

QString DisplayText(const QString& message) {
    return FromNative(MessageBoxText(ToNative(message)));
}

QString ToolTipText(const QString& text) {
    return FromNative(ToolTipLines(ToNative(text)));
}

}  // namespace dumfr
