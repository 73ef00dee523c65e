#pragma once
// The controls of the main window in the order of their creation, which is also their
// numbering: kind, rectangle and caption of each. The window is built from this table.

#include <QRect>

#include <iterator>

#include "base/ids.h"

namespace dumfr {

enum class ControlKind {
    Frame,           // without caption
    CaptionedFrame,  // its caption stands in its top edge
    ProgressBar,
    List,
    Button,
    WrappingButton,  // narrow: each word of its caption on a line of its own
    CheckBox,
    ScrollBar,  // horizontal
};

struct ControlLayout {
    int gadget;
    ControlKind kind;
    QRect rect;           // pixels from the top-left corner of the client area under the menu bar
    const char* caption;  // UTF-8
};

// Check box captions begin with a blank. The narrow list buttons' captions have eight and three
// blanks between their words, which puts each word on a line of its own.
inline constexpr ControlLayout kControlLayout[] = {
    {FrameList, ControlKind::Frame, QRect(5, 5, 645, 400), ""},
    {FrameProgress, ControlKind::Frame, QRect(5, 415, 645, 40), ""},
    {ProgressBar, ControlKind::ProgressBar, QRect(10, 426, 635, 25), ""},
    {FileListView, ControlKind::List, QRect(15, 20, 625, 210), ""},
    {ButtonAddFile, ControlKind::Button, QRect(15, 240, 130, 35), "Datei hinzufügen"},
    {ButtonRemoveFile, ControlKind::Button, QRect(155, 240, 130, 35), "Datei entfernen"},
    {ButtonExit, ControlKind::Button, QRect(155, 360, 130, 35), "Exit"},
    {ButtonStart, ControlKind::Button, QRect(15, 360, 130, 35), "Start"},
    {ButtonClearList, ControlKind::Button, QRect(155, 280, 130, 35), "Liste löschen"},
    {ButtonCheck, ControlKind::Button, QRect(15, 320, 130, 35), "Prüfen"},
    {FrameSettings, ControlKind::CaptionedFrame, QRect(295, 235, 345, 160), "Einstellungen"},
    {CheckExtractAll, ControlKind::CheckBox, QRect(305, 255, 325, 15),
     " Peozedur einfügen um alle Dateien zu entpacken"},
    {CheckDeleteAll, ControlKind::CheckBox, QRect(305, 280, 325, 15),
     " Prozedur einfügen um alle Dateien zu löschen"},
    // Replaced at once by the level the scroll bar starts at.
    {CheckCompress, ControlKind::CheckBox, QRect(305, 355, 325, 15),
     " Dateien komprimieren  Stufe: 8"},
    {CheckSubfolders, ControlKind::CheckBox, QRect(305, 330, 325, 15),
     " Bei 'Ordner hinzufügen' Unterordner einbeziehen"},
    {ButtonAddFolder, ControlKind::Button, QRect(15, 280, 130, 35), "Ordner hinzufügen"},
    {CheckDialog, ControlKind::CheckBox, QRect(305, 305, 325, 15),
     " Dialog zum Entpacken einfügen"},
    {ScrollPackLevel, ControlKind::ScrollBar, QRect(305, 373, 325, 15), ""},
    {ButtonSaveList, ControlKind::WrappingButton, QRect(155, 320, 60, 35),
     "Liste        speichern"},
    {ButtonLoadList, ControlKind::WrappingButton, QRect(225, 320, 60, 35), "Liste   laden"},
};
static_assert(std::size(kControlLayout) == kGadgetCount);

constexpr bool NumberedInTableOrder() {
    for (int row = 0; row < kGadgetCount; ++row) {
        if (kControlLayout[row].gadget != row) {
            return false;
        }
    }
    return true;
}
static_assert(NumberedInTableOrder(), "a control's number is its row in the table");

}  // namespace dumfr
