#pragma once
// Texts cross the window's edge here: the core keeps Windows-1252 bytes and native (UTF-8)
// paths, Qt keeps QString.

#include <QString>

#include <string>
#include <string_view>

namespace dumfr {

QString FromCoreText(std::string_view cp1252);
QString FromNative(std::string_view utf8);
std::string ToNative(const QString& text);

}  // namespace dumfr
