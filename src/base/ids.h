#pragma once

namespace dumfr {

// Menu item numbers of the main window.
enum MenuId : int {
    MenuAddFile = 0,
    MenuAddFolder = 1,
    MenuSaveList = 2,
    MenuLoadList = 3,
    MenuCreateSource = 4,
    MenuExit = 5,
    MenuDialect39 = 6,
    MenuDialect400 = 7,
    MenuInsertDataSection = 8,
    MenuInsertIncludeBinary = 9,
    MenuHelp = 10,
    MenuCheckUpdates = 11,
    MenuAbout = 12,
};

// Control (gadget) numbers of the main window, in the order of creation.
enum GadgetId : int {
    FrameList = 0,
    FrameProgress = 1,
    ProgressBar = 2,
    FileListView = 3,
    ButtonAddFile = 4,
    ButtonRemoveFile = 5,
    ButtonExit = 6,
    ButtonStart = 7,
    ButtonClearList = 8,
    ButtonCheck = 9,
    FrameSettings = 10,
    CheckExtractAll = 11,
    CheckDeleteAll = 12,
    CheckCompress = 13,
    CheckSubfolders = 14,
    ButtonAddFolder = 15,
    CheckDialog = 16,
    ScrollPackLevel = 17,
    ButtonSaveList = 18,
    ButtonLoadList = 19,
};

inline constexpr int kMenuItemCount = 13;
inline constexpr int kGadgetCount = 20;

// Captions that operations switch while they run (Windows-1252 bytes).
inline constexpr char kCaptionStart[] = "Start";
inline constexpr char kCaptionStop[] = "Stop";
inline constexpr char kCaptionCheck[] =
    "Pr\xFC"
    "fen";
inline constexpr char kCaptionCancelCheck[] = "Abbrechen";

// What an operation that could not get the memory it needed shows (title "Fehler").
inline constexpr char kNotEnoughMemory[] = "Nicht genug Arbeitsspeicher!";

}  // namespace dumfr
