#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>

#include "app/settings_file.h"
#include "win32/dialogs.h"
#include "win32/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS |
                     ICC_BAR_CLASSES | ICC_TAB_CLASSES;
    InitCommonControlsEx(&controls);

    dumfr::ProgramConfig config;
    config.programDirectory = dumfr::win32::ProgramDirectory();
    config.listSaveFolder = dumfr::win32::ListSaveStartFolder();
    config.updateUrl = DUMFR_UPDATE_URL;
    config.homepage = DUMFR_HOMEPAGE;
    config.authorLine = DUMFR_AUTHOR_LINE;

    const dumfr::Settings settings = dumfr::LoadSettings(dumfr::win32::SettingsFilePath());
    dumfr::win32::SystemDialogs dialogs;
    dumfr::win32::MainWindow window(instance, settings, config, dialogs);
    return window.Run();
}
