// Qt's own dialogs as the program opens them: German texts, the answer the user gives, and a
// text far longer than a box can lay out.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/dialogs.h"
#include "app/shown_text.h"
#include "window_test_support.h"

namespace dumfr::testing {
namespace {

// Runs `inspect` on the modal dialog as soon as one is open, then closes it if `inspect` left
// it open.
void OnModalDialog(std::function<void(QWidget*)> inspect) {
    // The dialog calls under test block in an event loop of their own, so the inspection is armed
    // beforehand and polls from a timer which that loop keeps serving. The timer belongs to qApp
    // because it must outlive this function.
    auto* timer = new QTimer(qApp);
    // Shared, since the lambda runs after this function has returned. At 5 ms a poll, 2000 polls
    // without a dialog give up after about 10 seconds.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            if (++*tries > 2000) {
                ADD_FAILURE() << "no dialog opened";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        // Stopped before the inspection, so that no further tick can inspect the same dialog again
        // if inspect lets events run.
        timer->stop();
        timer->deleteLater();
        inspect(modal);
        // A dialog left open would keep the tested call from returning. This also covers an ASSERT
        // in inspect, which leaves only that lambda and not the test.
        if (QApplication::activeModalWidget() == modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    });
    timer->start(5);
}

// Takes visible buttons with a text, drops the '&' that marks a shortcut key and sorts, so the
// result depends neither on child order nor on the button layout of the desktop style.
QStringList ButtonTexts(QWidget* dialog) {
    QStringList texts;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty()) {
            texts << button->text().remove(QLatin1Char('&'));
        }
    }
    texts.sort();
    return texts;
}

// The same for labels; the visibility test means it has to be called while the dialog is still
// open.
QStringList LabelTexts(QWidget* dialog) {
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts << label->text().remove(QLatin1Char('&'));
        }
    }
    texts.sort();
    return texts;
}

class QtDialogsTest : public WindowTest {
  protected:
    QtDialogs dialogs;
};

// One kind of box and the buttons it must show. Since ButtonTexts sorts, "Ja|Nein" is alphabetical
// order and says nothing about the order on screen.
struct MessageCase {
    const char* name;
    bool yesNo;
    const char* buttons;  // sorted, joined by "|"
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxTest : public QtDialogsTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxTest, ButtonsSpeakGerman) {
    const MessageCase& c = GetParam();
    QStringList buttons;
    // Armed before the box opens, because the call below returns only once the box is closed. If
    // the cast fails, buttons stays empty and the final comparison fails as well.
    OnModalDialog([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
        buttons = ButtonTexts(modal);
    });
    if (c.yesNo) {
        dialogs.MessageYesNo(nullptr, QStringLiteral("Update"), QStringLiteral("Frage"));
    } else {
        dialogs.MessageOk(nullptr, QStringLiteral("Info"), QStringLiteral("Mitteilung"));
    }
    EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), c.buttons);
}

// "OK" reads the same in English, so the second case is the one that shows the translation at
// work.
INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         ::testing::Values(MessageCase{"Ok", false, "OK"},
                                           MessageCase{"YesNo", true, "Ja|Nein"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDialogsTest, YesNoBoxGivesTheAnswerClicked) {
    for (const auto button : {QMessageBox::Yes, QMessageBox::No}) {
        OnModalDialog([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // The click itself closes the box, so OnModalDialog finds nothing left to reject and
            // the answer stays the one clicked.
            box->button(button)->click();
        });
        EXPECT_EQ(dialogs.MessageYesNo(nullptr, QStringLiteral("Update"), QStringLiteral("?")),
                  button == QMessageBox::Yes);
    }
}

// A list line of millions of characters reaches a message box whole; the box lays out only
// what it can show, and at once.
TEST_F(QtDialogsTest, BoxShowsAVeryLongTextShortened) {
    // With the words around the path the message has 3,000,030 characters.
    const QString path = QStringLiteral("/") + QString(3'000'000, QLatin1Char('x'));
    const QString text =
        QStringLiteral("Die Datei '") + path + QStringLiteral("' existiert nicht!");
    QString shown;
    OnModalDialog([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Reads the text the box was given, not what it paints, so the shortening has to happen
        // before the text reaches the box.
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.MessageOk(nullptr, QStringLiteral("Fehler"), text);
    EXPECT_LE(shown.size(), kLongestShownText);
    // Both ends of the message must survive, which puts the cut inside the run of x.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Die Datei '/xxx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("xxx' existiert nicht!")));
}

// The open function runs a whole requester and itself expects an empty result, because the test
// cancels it.
struct RequesterCase {
    const char* name;
    std::function<void(Dialogs&, const QString& folder)> open;
    const char* accept;  // the button that takes the choice
};

void PrintTo(const RequesterCase& c, std::ostream* os) {
    *os << c.name;
}

class RequesterTest : public QtDialogsTest, public ::testing::WithParamInterface<RequesterCase> {};

TEST_P(RequesterTest, SpeaksGermanAndCancels) {
    const RequesterCase& c = GetParam();
    QStringList buttons;
    QStringList labels;
    // The inspection only reads the texts and clicks nothing, so OnModalDialog rejects the
    // requester afterwards and the check inside c.open sees a cancelled choice.
    OnModalDialog([&](QWidget* modal) {
        ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
        buttons = ButtonTexts(modal);
        labels = LabelTexts(modal);
    });
    c.open(dialogs, work_.path());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen"))) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.accept))) << buttons.join('|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Suchen in:"))) << labels.join('|').toStdString();
    // Untranslated texts would show up as one of these. The lists are searched for whole entries,
    // so a longer text that merely contains such a word does not count.
    for (const char* english : {"Cancel", "Open", "Save", "Choose", "Look in:"}) {
        EXPECT_FALSE(buttons.contains(QLatin1String(english)) ||
                     labels.contains(QLatin1String(english)))
            << english;
    }
}

// The two OpenFiles rows differ in their last argument, true for several files and false for one,
// and the second also passes a filter through QtFilter.
INSTANTIATE_TEST_SUITE_P(
    Requesters, RequesterTest,
    ::testing::Values(
        RequesterCase{"OpenFiles",
                      [](Dialogs& d, const QString& folder) {
                          EXPECT_TRUE(d.OpenFiles(nullptr, QStringLiteral("Datei hinzufügen"),
                                                  folder, QString(), true)
                                          .isEmpty());
                      },
                      "Öffnen"},
        RequesterCase{"OpenOneFile",
                      [](Dialogs& d, const QString& folder) {
                          EXPECT_TRUE(d.OpenFiles(nullptr, QStringLiteral("Liste laden..."), folder,
                                                  QtFilter("FileList (*.lst)|*.lst"), false)
                                          .isEmpty());
                      },
                      "Öffnen"},
        RequesterCase{"SaveFile",
                      [](Dialogs& d, const QString& folder) {
                          EXPECT_TRUE(d.SaveFile(nullptr, QStringLiteral("Liste speichern..."),
                                                 folder, QtFilter("*.lst"))
                                          .isEmpty());
                      },
                      "Speichern"},
        RequesterCase{
            "Folder",
            [](Dialogs& d, const QString& folder) {
                EXPECT_TRUE(
                    d.Folder(nullptr, QStringLiteral("Ordner hinzufügen"), folder).isEmpty());
            },
            "Auswählen"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    const char* pattern;  // Windows-1252
    const char* filter;   // UTF-8
};

class QtFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(QtFilterTest, PatternBecomesQtFilter) {
    // The pattern goes in as Windows-1252 bytes and the expectation is UTF-8; both meet as
    // QString, so the umlaut case also tests the conversion.
    EXPECT_EQ(QtFilter(GetParam().pattern), QString::fromUtf8(GetParam().filter));
}

// Descriptions and wildcards alternate between the bars, and the pairs are joined by ";;". "*.*"
// gives no filter when alone but "*" after a description, a wildcard the description already names
// is not added twice, and a last description without a wildcard is dropped.
INSTANTIATE_TEST_SUITE_P(
    Patterns, QtFilterTest,
    ::testing::Values(
        FilterCase{"Nothing", "", ""}, FilterCase{"EveryFile", "*.*", ""},
        FilterCase{"LoneWildcard", "*.lst", "*.lst"},
        FilterCase{"Described", "PureBasic Source|*.pb", "PureBasic Source (*.pb)"},
        FilterCase{"DescribedEveryFile", "Alle Dateien|*.*", "Alle Dateien (*)"},
        FilterCase{"DescriptionNamesItsPattern", "FileList (*.lst)|*.lst", "FileList (*.lst)"},
        FilterCase{"TwoPairs", "Quellen|*.pb|Listen|*.lst", "Quellen (*.pb);;Listen (*.lst)"},
        FilterCase{"Windows1252Description",
                   "Quelltext f\xFC"
                   "r PB|*.pb",
                   "Quelltext für PB (*.pb)"},
        FilterCase{"DescriptionWithoutPattern", "Quellen|*.pb|Rest", "Quellen (*.pb)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dumfr::testing
