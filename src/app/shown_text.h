#pragma once
// The program's shown-text rules (program/shown_text.h) on Qt's strings.

#include <QString>

#include <string_view>

#include "program/shown_text.h"

namespace dumfr {

QString Shortened(const QString& text, qsizetype limit = kLongestShownText);
QString ShownCoreText(std::string_view cp1252, qsizetype limit = kLongestShownText);
QString DisplayText(const QString& message);
QString ToolTipText(const QString& text);

}  // namespace dumfr
