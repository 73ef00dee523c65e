/*
 * Builds a small window without a parent: three centred texts and an OK button at fixed
 * rectangles, the whole placed in the middle of the primary screen. Each label carries its control
 * number as its object name, and TextOf finds it again by that name. A close event is refused, and
 * the constructor connects nothing to the button, which callers reach through OkButton().
 */
#include "app/about_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/main_window_layout.h"

namespace dumfr {

AboutWindow::AboutWindow(const QString& authorLine, const QString& homepageHost)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QString::fromUtf8(kAboutTitle));
    setObjectName(QStringLiteral("About"));
    resize(kAboutWidth, kAboutHeight);
    auto addText = [this](int control, const QString& text, const Rect& rect) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::number(control));
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(ToQRect(rect));
    };
    addText(AboutTitleText, QString::fromUtf8(kWindowTitle), kAboutTitleRect);
    addText(AboutAuthorText, authorLine, kAboutAuthorRect);
    addText(AboutHomepageText, homepageHost, kAboutHomepageRect);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QString::number(AboutOkButton));
    ok_->setGeometry(ToQRect(kAboutOkRect));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. Without a screen the window keeps its
        // default place.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString AboutWindow::TextOf(int control) const {
    auto* label = findChild<QLabel*>(QString::number(control));
    // A number that belongs to no label, such as the OK button's, gives an empty string.
    return label != nullptr ? label->text() : QString();
}

void AboutWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

}  // namespace dumfr
