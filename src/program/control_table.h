#pragma once
// The main window as plain data: its title and size, the controls in the order of their
// creation (which is also their numbering) with kind, rectangle and caption, the menus and the
// list's columns. Every front-end builds its window from these tables.

#include <iterator>

#include "base/ids.h"

namespace dumfr {

inline constexpr char kWindowTitle[] = "Datenumformer v1.21";

// Client area of the window, menu bar and status bar included.
inline constexpr int kClientWidth = 656;
inline constexpr int kClientHeight = 505;

// Pixels from the top-left corner of the client area under the menu bar.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    constexpr int Right() const { return x + width; }
    constexpr int Bottom() const { return y + height; }
    constexpr bool operator==(const Rect&) const = default;
};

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

struct ControlRow {
    int gadget;
    ControlKind kind;
    Rect rect;
    const char* caption;  // UTF-8
};

// Check box captions begin with a blank. The narrow list buttons' captions have eight and three
// blanks between their words, which puts each word on a line of its own.
inline constexpr ControlRow kControlTable[] = {
    {FrameList, ControlKind::Frame, {5, 5, 645, 400}, ""},
    {FrameProgress, ControlKind::Frame, {5, 415, 645, 40}, ""},
    {ProgressBar, ControlKind::ProgressBar, {10, 426, 635, 25}, ""},
    {FileListView, ControlKind::List, {15, 20, 625, 210}, ""},
    {ButtonAddFile, ControlKind::Button, {15, 240, 130, 35}, "Datei hinzufügen"},
    {ButtonRemoveFile, ControlKind::Button, {155, 240, 130, 35}, "Datei entfernen"},
    {ButtonExit, ControlKind::Button, {155, 360, 130, 35}, "Exit"},
    {ButtonStart, ControlKind::Button, {15, 360, 130, 35}, "Start"},
    {ButtonClearList, ControlKind::Button, {155, 280, 130, 35}, "Liste löschen"},
    {ButtonCheck, ControlKind::Button, {15, 320, 130, 35}, "Prüfen"},
    {FrameSettings, ControlKind::CaptionedFrame, {295, 235, 345, 160}, "Einstellungen"},
    {CheckExtractAll,
     ControlKind::CheckBox,
     {305, 255, 325, 15},
     " Peozedur einfügen um alle Dateien zu entpacken"},
    {CheckDeleteAll,
     ControlKind::CheckBox,
     {305, 280, 325, 15},
     " Prozedur einfügen um alle Dateien zu löschen"},
    // Replaced at once by the level the scroll bar starts at.
    {CheckCompress, ControlKind::CheckBox, {305, 355, 325, 15}, " Dateien komprimieren  Stufe: 8"},
    {CheckSubfolders,
     ControlKind::CheckBox,
     {305, 330, 325, 15},
     " Bei 'Ordner hinzufügen' Unterordner einbeziehen"},
    {ButtonAddFolder, ControlKind::Button, {15, 280, 130, 35}, "Ordner hinzufügen"},
    {CheckDialog, ControlKind::CheckBox, {305, 305, 325, 15}, " Dialog zum Entpacken einfügen"},
    {ScrollPackLevel, ControlKind::ScrollBar, {305, 373, 325, 15}, ""},
    {ButtonSaveList, ControlKind::WrappingButton, {155, 320, 60, 35}, "Liste        speichern"},
    {ButtonLoadList, ControlKind::WrappingButton, {225, 320, 60, 35}, "Liste   laden"},
};
static_assert(std::size(kControlTable) == kGadgetCount);

constexpr bool NumberedInTableOrder() {
    for (int row = 0; row < kGadgetCount; ++row) {
        if (kControlTable[row].gadget != row) {
            return false;
        }
    }
    return true;
}
static_assert(NumberedInTableOrder(), "a control's number is its row in the table");

// Tab goes through the list, the buttons and the check boxes in the order of creation.
constexpr bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::List || kind == ControlKind::Button ||
           kind == ControlKind::WrappingButton || kind == ControlKind::CheckBox;
}

// The level control's range.
inline constexpr int kLowestPackLevel = 1;
inline constexpr int kHighestPackLevel = 10;

// The caption CheckCompress shows for a level (UTF-8).
inline constexpr char kCompressCaptionStart[] = " Dateien komprimieren  Stufe: ";

// The menu bar: three menus, their items in order; an item of -1 is a separator. '&' marks
// the mnemonic.
inline constexpr const char* kMenuTitles[] = {"Datei", "Einstellungen", "Hilfe"};

struct MenuRow {
    int menu;          // index into kMenuTitles
    int item;          // MenuId, -1: separator
    const char* text;  // UTF-8
};

inline constexpr MenuRow kMenuTable[] = {
    {0, MenuAddFile, "&Datei hinzufügen"},
    {0, MenuAddFolder, "&Ordner hinzufügen"},
    {0, -1, nullptr},
    {0, MenuSaveList, "&Liste speichern"},
    {0, MenuLoadList, "&Liste laden"},
    {0, -1, nullptr},
    {0, MenuCreateSource, "&PureBasic Source-Code erstellen"},
    {0, -1, nullptr},
    {0, MenuExit, "&Exit"},
    {1, MenuDialect39, "Source für PB 3.9x"},
    {1, MenuDialect400, "Source für PB 4.00"},
    {1, -1, nullptr},
    {1, MenuInsertDataSection, "Dateien einfügen als Datasection"},
    {1, MenuInsertIncludeBinary, "Dateien einfügen mit IncludeFile"},
    {2, MenuHelp, "&Datenumformer v1.21"},
    {2, MenuCheckUpdates, "Auf Updates prüfen"},
    {2, MenuAbout, "&About"},
};

// The items that carry a check mark: the dialect pair and the insert-mode pair.
constexpr bool IsCheckMenuItem(int item) {
    return item >= MenuDialect39 && item <= MenuInsertIncludeBinary;
}

// Widths of the list's five columns in pixels.
inline constexpr int kColumnWidths[] = {50, 190, 160, 100, 121};

// The About window: three centred lines and an OK button in a 240x96 client area, centred on
// the screen.
enum AboutId : int {
    AboutWindowId = 9874,
    AboutAuthorText = 9875,
    AboutTitleText = 9876,
    AboutHomepageText = 9877,
    AboutOkButton = 9878,
};

inline constexpr char kAboutTitle[] = "About";
inline constexpr int kAboutWidth = 240;
inline constexpr int kAboutHeight = 96;
inline constexpr Rect kAboutTitleRect{0, 0, 240, 20};
inline constexpr Rect kAboutAuthorRect{0, 20, 240, 20};
inline constexpr Rect kAboutHomepageRect{0, 40, 240, 20};
inline constexpr Rect kAboutOkRect{95, 65, 50, 25};

}  // namespace dumfr
