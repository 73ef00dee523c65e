/*
 * Carries texts between the core and Qt with UTF-8 as the middle step, so Windows-1252 bytes are
 * converted twice.
 */
#include "app/text_conversion.h"

#include "base/text_codec.h"

namespace dumfr {

QString FromCoreText(std::string_view cp1252) {
    return FromNative(Cp1252ToUtf8(cp1252));
}

QString FromNative(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToNative(const QString& text) {
    return text.toUtf8().toStdString();
}

}  // namespace dumfr
