/*
 * Starts the window program: it answers the help and version options, creates the Qt application,
 * fills the configuration from macros and folder lookups, loads the settings and runs the event
 * loop. Options are answered before QApplication exists, so they work without a display. A message
 * handler stands guard only while QApplication is being constructed, the moment at which a missing
 * display is fatal.
 */
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialogs.h"
#include "app/german_translations.h"
#include "app/program.h"
#include "app/program_directory.h"
#include "app/settings_file.h"

#ifndef DUMFR_VERSION
#define DUMFR_VERSION "1.21"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: datenumformer [OPTION]\n"
    "Turns files into PureBasic source code that carries them (the window of dumfr).\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Without an option the window opens; it needs a display (X11 or Wayland).\n"
    "The command-line tool is dumfr; see dumfr(1).\n";

QtMessageHandler previousHandler = nullptr;

// Without a display Qt gives up with a fatal message and aborts; the program says why and
// ends with exit code 1 instead.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "datenumformer: error: cannot open the window: no display could be reached "
                     "(is DISPLAY or WAYLAND_DISPLAY set?)\n");
        // _Exit runs no destructors or exit handlers and need not flush streams, so the text is
        // pushed out first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
    }
}

// --help and --version answer and end before anything else; other arguments go to Qt.
int AnswerOption(int argc, char** argv) {
    // The first known option wins: "--version --help" prints the version only.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-V") == 0) {
            std::fputs("datenumformer " DUMFR_VERSION "\n", stdout);
            return 0;
        }
    }
    // Below zero means "not answered", and main goes on to open the window; 0 or more is the exit
    // code.
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerOption(argc, argv); answered >= 0) {
        // Buffered text may fail only when it is flushed, so "--help > /dev/full" ends with 1
        // instead of 0.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? answered : 1;
    }
    // Under a file-size limit a write should fail and be reported, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    previousHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(argc, argv);
    // From here on a fatal message has some other cause than the display, so the former handler
    // takes over again.
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("datenumformer"));
    QApplication::setDesktopFileName(QStringLiteral("datenumformer"));
    dumfr::LoadGermanTranslations(app);

    dumfr::ProgramConfig config;
    config.programDirectory = dumfr::ProgramDirectory();
    config.listSaveFolder = dumfr::ListSaveStartFolder();
    config.updateUrl = DUMFR_UPDATE_URL;
    config.homepage = DUMFR_HOMEPAGE;
    config.authorLine = DUMFR_AUTHOR_LINE;

    const dumfr::Settings settings = dumfr::LoadSettings();
    dumfr::QtDialogs dialogs;
    // The program is declared after the dialogs it is given, so it is destroyed before them.
    dumfr::Program program(settings, config, dialogs);
    return QApplication::exec();
}
