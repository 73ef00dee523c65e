#pragma once

#include <string>
#include <vector>

#include "base/text_codec.h"

namespace dumfr {

// Everything the core needs from the window reaches it through these two interfaces, so the
// core runs without a window. Texts are Windows-1252 bytes; paths that cross here are native
// file-system paths (UTF-8), because a name the user picks need not fit Windows-1252 and the
// core must be able to tell and say so.

// What one taken event was. Events a long operation takes are given the toolkit's default
// processing (painting, control feedback) and then only reported, never dispatched.
enum class EventKind {
    None,    // nothing was pending
    Gadget,  // a control was used; `id` is its GadgetId
    Menu,    // a menu item was chosen; `id` is its MenuId
    Close,   // the user asked to close the main window
    Drop,    // files were dropped (the drop is discarded)
    Other,   // keys, mouse and everything else
};

struct Event {
    EventKind kind = EventKind::None;
    int id = -1;

    bool IsGadget(int gadget) const { return kind == EventKind::Gadget && id == gadget; }
    bool IsMenu(int item) const { return kind == EventKind::Menu && id == item; }
};

// One piece of a message text: Windows-1252 text, or a name as the file system has it (UTF-8).
struct MessagePiece {
    std::string text;
    bool native = false;
};

// The pieces joined as Windows-1252 text; a native name shows '?' for what Windows-1252 cannot
// hold.
inline std::string MessagePiecesText(const std::vector<MessagePiece>& pieces) {
    std::string text;
    for (const MessagePiece& piece : pieces) {
        text += piece.native ? Utf8ToCp1252ForDisplay(piece.text) : piece.text;
    }
    return text;
}

class Shell {
  public:
    virtual ~Shell() = default;

    // Status field, then the progress bar (0..100), then at most one pending event taken
    // without waiting, given default processing and dropped.
    virtual void ShowStatus(const std::string& text, int progress) = 0;
    // Status field only / progress bar only; no event is taken.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgress(int progress) = 0;
    // Takes at most one pending event without waiting, gives it default processing and reports
    // what it was. Kind None when nothing was pending.
    virtual Event TakeEvent() = 0;

    // Modal message boxes.
    virtual void MessageOk(const std::string& title, const std::string& text) = 0;
    virtual bool MessageYesNo(const std::string& title, const std::string& text) = 0;
    // A message that names files as the file system has them, so that the user can tell which
    // they are even when Windows-1252 cannot hold their names. Without a screen that shows
    // native names it is the MessageOk of the joined Windows-1252 text.
    virtual void MessageOkNaming(const std::string& title,
                                 const std::vector<MessagePiece>& pieces) {
        MessageOk(title, MessagePiecesText(pieces));
    }

    // Requesters. startPath and the results are native paths; a cancelled requester gives an
    // empty vector / empty text. pattern uses the "Description|*.ext" or "*.ext" form.
    virtual std::vector<std::string> OpenFilesRequester(const std::string& title,
                                                        const std::string& startPath,
                                                        const std::string& pattern,
                                                        bool multiple) = 0;
    virtual std::string SaveFileRequester(const std::string& title, const std::string& startPath,
                                          const std::string& pattern) = 0;
    // The chosen folder without a trailing separator (the root stays "/").
    virtual std::string FolderRequester(const std::string& title, const std::string& startPath) = 0;

    // Opens a native document path or a web address with its default program, without waiting.
    // False when nothing could be started.
    virtual bool OpenWithDefaultProgram(const std::string& documentOrAddress) = 0;

    // Ends the process at once with exit code 0, without writing the settings file. A real
    // window does not return from here; a fake records the call and returns, and the caller
    // then stops what it was doing.
    virtual void EndProgramNow() = 0;

    // Scrolls FileListView so that the row is visible.
    virtual void ScrollListToRow(int row) = 0;
};

// The live option values; the window's controls own them.
class Controls {
  public:
    virtual ~Controls() = default;

    // Ticks of the check boxes (CheckExtractAll, CheckDeleteAll, CheckCompress, CheckSubfolders,
    // CheckDialog), by GadgetId.
    virtual bool IsChecked(int gadget) const = 0;
    virtual void SetChecked(int gadget, bool checked) = 0;

    // Check marks of the menu items MenuDialect39 to MenuInsertIncludeBinary, by MenuId.
    virtual bool IsMenuChecked(int menuItem) const = 0;
    virtual void SetMenuChecked(int menuItem, bool checked) = 0;

    // Position of ScrollPackLevel, 1 to 10.
    virtual int PackLevel() const = 0;

    // Captions of buttons ("Start"/"Stop" on ButtonStart, "Prüfen"/"Abbrechen" on ButtonCheck).
    virtual void SetButtonText(int gadget, const std::string& text) = 0;

    // The selected row of FileListView, -1 when none.
    virtual int SelectedRow() const = 0;
};

}  // namespace dumfr
