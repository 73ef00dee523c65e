/*
 * Builds a parentless window of three centred text lines above an OK button. Each control carries
 * its number as object name, which is how TextOf finds a label again.
 */
#include "app/about_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/window_texts.h"

namespace dumfr {

AboutWindow::AboutWindow(const QString& authorLine, const QString& homepageHost)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("About"));
    setObjectName(QStringLiteral("About"));
    resize(240, 96);
    auto addText = [this](int control, const QString& text, int y) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(control));
        label->setAlignment(Qt::AlignCenter);
        // Rows at y 0, 20 and 40 end at 60, leaving 5 pixels above the button.
        label->setGeometry(0, y, 240, 20);
    };
    addText(AboutTitleText, QString::fromUtf8(kWindowTitle), 0);
    addText(AboutAuthorText, authorLine, 20);
    addText(AboutHomepageText, homepageHost, 40);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QString::number(AboutOkButton));
    ok_->setGeometry(95, 65, 50, 25);
    // With no screen, placement is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Only labels are searched, so AboutOkButton gives an empty string, just as an unknown number
// does.
QString AboutWindow::TextOf(int control) const {
    auto* label = findChild<QLabel*>(QString::number(control));
    return label != nullptr ? label->text() : QString();
}

// Since close() is refused too, the window must be taken away with hide() or by deleting it.
void AboutWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace dumfr
