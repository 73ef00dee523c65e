#pragma once
// The control table (program/control_table.h) with Qt's rectangles.

#include <QRect>

#include <array>

#include "program/control_table.h"

namespace dumfr {

constexpr QRect ToQRect(const Rect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

struct ControlLayout {
    int gadget;
    ControlKind kind;
    QRect rect;           // pixels from the top-left corner of the client area under the menu bar
    const char* caption;  // UTF-8
};

constexpr std::array<ControlLayout, kGadgetCount> QtControlLayout() {
    std::array<ControlLayout, kGadgetCount> layout{};
    for (int row = 0; row < kGadgetCount; ++row) {
        const ControlRow& control = kControlTable[row];
        layout[static_cast<size_t>(row)] = {control.gadget, control.kind, ToQRect(control.rect),
                                            control.caption};
    }
    return layout;
}

inline constexpr std::array<ControlLayout, kGadgetCount> kControlLayout = QtControlLayout();

}  // namespace dumfr
