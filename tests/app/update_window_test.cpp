// The update check through the window, against a web server on the loopback address.

#include <QAction>
#include <QFile>
#include <QtTest/QTest>

#include <new>

#include "app/http_download.h"
#include "app/main_window.h"
#include "loopback_http_server.h"
#include "url_recorder.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

// Keeps the core's odd line ends of LF and CR, because the scripted dialogs record a text before
// it is prepared for display.
const char kNoUpdate[] = "Keine Updates verfügbar!\n\r\n\rAktuelle Version: 1.21";
const char kNoDownload[] = "Konnte die Updateinformationen nicht herunterladen!";

// message decides which half of the test runs, and offered is read only when message is null. An
// empty reply stands for a server that accepts the request and sends nothing.
struct UpdateCase {
    const char* name;
    QByteArray reply;
    const char* message;  // nullptr: the offer of a newer version
    const char* offered;  // the line after "Neue Version: "
};

class UpdateWindowTest : public WindowTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateWindowTest, ServerReplyGivesItsMessage) {
    const UpdateCase& c = GetParam();
    LoopbackHttpServer server(c.reply);
    ASSERT_TRUE(server.Listening());
    // Must exist before the menu command, so that a homepage address reaches this object and not a
    // real browser.
    UrlRecorder browser("https");
    ProgramConfig config = Config();
    config.updateUrl = server.Url();
    Program& program = Start(config);
    // Replaces the download after the start and before the command that uses it.
    program.SetDownload(std::make_unique<HttpDownload>(1500));
    // Only a Yes/No box takes this answer. In the cases that end in a plain message it stays in
    // the queue and has no effect.
    dialogs_.AnswerNextQuestion(true);

    program.Window().MenuItem(MenuCheckUpdates)->trigger();

    // Nothing waits between the trigger and this line, so the whole check, transfer included, has
    // to run inside trigger().
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const ScriptedDialogs::Message& shown = dialogs_.messages[0];
    EXPECT_EQ(shown.title, QStringLiteral("Update"));
    if (c.message != nullptr) {
        EXPECT_FALSE(shown.yesNo);
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        EXPECT_TRUE(browser.urls.isEmpty());
    } else {
        EXPECT_TRUE(shown.yesNo);
        EXPECT_EQ(shown.text, QStringLiteral("Eine neue Version ist verfügbar!\n\r\n\r"
                                             "Aktuelle Version: 1.21\n\rNeue Version: ") +
                                  QString::fromUtf8(c.offered) +
                                  QStringLiteral("\n\r\n\rWollen Sie auf die Homepage? "
                                                 "(datenumformer.example)"));
        ASSERT_EQ(browser.urls.size(), 1);
        EXPECT_EQ(browser.urls[0], QUrl(QStringLiteral("https://datenumformer.example/")));
    }
    // The case without a reply is about the silence alone, so its request is not looked at.
    if (!c.reply.isEmpty()) {
        EXPECT_TRUE(server.Request().startsWith("GET /Update/Datenumformer.txt HTTP/1.1\r\n"));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(program.UpdateCopyPath())))
        << "read copies are deleted, broken transfers leave none";
}

// The expected results follow a comparison of bytes, not of numbers. "1.100" is no update for
// "1.21" because its third byte 1 is below 2, while "1.3" is one because 3 is above 2. An HTML
// page counts as newer, since its first byte < sorts after 1. Only the first line is offered, and
// one of 1048576 bytes is reported as a failed download.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateWindowTest,
    ::testing::Values(
        UpdateCase{"Newer", LoopbackHttpServer::Reply(200, "1.3\r\nNeu: alles\r\n"), nullptr,
                   "1.3"},
        UpdateCase{"Equal", LoopbackHttpServer::Reply(200, "1.21\n"), kNoUpdate, nullptr},
        UpdateCase{"ThirdByteLower", LoopbackHttpServer::Reply(200, "1.100"), kNoUpdate, nullptr},
        UpdateCase{"HtmlPage",
                   LoopbackHttpServer::Reply(200, "<html><body>Hallo</body></html>\n", "text/html"),
                   nullptr, "<html><body>Hallo</body></html>"},
        UpdateCase{"NotFound", LoopbackHttpServer::Reply(404, "<html>404</html>"), kNoDownload,
                   nullptr},
        UpdateCase{"NeverAnswers", QByteArray(), kNoDownload, nullptr},
        UpdateCase{"MegabyteFirstLine", LoopbackHttpServer::Reply(200, QByteArray(1 << 20, '9')),
                   kNoDownload, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, UnreachableServerIsReportedAsFailedDownload) {
    ProgramConfig config = Config();
    // Port 1 on the loopback address normally has no listener, so the connection is refused
    // without leaving the machine.
    config.updateUrl = "http://127.0.0.1:1/Update/Datenumformer.txt";
    Program& program = Start(config);
    program.Window().MenuItem(MenuCheckUpdates)->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QString::fromUtf8(kNoDownload));
}

}  // namespace
}  // namespace dumfr::testing

namespace dumfr::testing {
namespace {

// A download that runs out of memory on its way.
class MemoryHungryDownload : public Download {
  public:
    // Throws from inside the running command, where a real transfer would allocate.
    bool Fetch(const std::string&, const std::string&) override { throw std::bad_alloc(); }
};

// Memory that runs out in a command ends in a message box; the window goes on.
TEST_F(WindowTest, RunningOutOfMemoryInACommandShowsAMessage) {
    Program& program = Start();
    program.SetDownload(std::make_unique<MemoryHungryDownload>());
    // The exception has to be caught before trigger() returns; if it came through, the test would
    // fail here and no box would be recorded.
    program.Window().MenuItem(MenuCheckUpdates)->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, QStringLiteral("Fehler"));
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Nicht genug Arbeitsspeicher!"));
    EXPECT_FALSE(program.Ended());
    // An operation still marked as running after the throw would leave the window treating later
    // clicks as belonging to it.
    EXPECT_FALSE(program.Ports().LongOperationRunning());
}

}  // namespace
}  // namespace dumfr::testing
