/*
 * Starts the program: sets up the Qt application, gathers the fixed configuration and the stored
 * settings, hands both to the program object and runs the event loop until it quits.
 */
#include <QApplication>

#include <csignal>

#include "app/dialogs.h"
#include "app/german_translations.h"
#include "app/program.h"
#include "app/program_directory.h"
#include "app/settings_file.h"

#ifndef DUMFR_UPDATE_URL
// The build can define its own value for each of these macros; these are the fallbacks.
#define DUMFR_UPDATE_URL "https://datenumformer.example/Update/Datenumformer.txt"
#endif
#ifndef DUMFR_HOMEPAGE
#define DUMFR_HOMEPAGE "https://datenumformer.example/"
#endif
#ifndef DUMFR_AUTHOR_LINE
#define DUMFR_AUTHOR_LINE "Datenumformer-Team"
#endif

int main(int argc, char** argv) {
    // Under a file-size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("datenumformer"));
    QApplication::setDesktopFileName(QStringLiteral("datenumformer"));
    // The result is not needed, since the program also runs with English dialogs.
    dumfr::LoadGermanTranslations(app);

    dumfr::ProgramConfig config;
    config.programDirectory = dumfr::ProgramDirectory();
    config.listSaveFolder = dumfr::ListSaveStartFolder();
    config.updateUrl = DUMFR_UPDATE_URL;
    config.homepage = DUMFR_HOMEPAGE;
    config.authorLine = DUMFR_AUTHOR_LINE;

    const dumfr::Settings settings = dumfr::LoadSettings();
    // Declared before the program, so it is destroyed after it.
    dumfr::QtDialogs dialogs;
    dumfr::Program program(settings, config, dialogs);
    return QApplication::exec();
}
