/*
 * Puts the program's questions and file requests to the user through Qt's modal dialogs, and turns
 * the core's filter patterns into the form those dialogs read. Both message methods go through one
 * helper, which blocks until the box is closed. The requesters hand their arguments to
 * QFileDialog's static functions and give an empty result on cancel.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/shown_text.h"
#include "app/text_conversion.h"

namespace dumfr {

namespace {

int ShowMessage(QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, title, DisplayText(text), buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec();
}

}  // namespace

void QtDialogs::MessageOk(QWidget* parent, const QString& title, const QString& text) {
    ShowMessage(parent, title, text, QMessageBox::Ok);
}

bool QtDialogs::MessageYesNo(QWidget* parent, const QString& title, const QString& text) {
    // Escape counts as No, because No is the only button Qt can take as the escape button here.
    return ShowMessage(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QStringList QtDialogs::OpenFiles(QWidget* parent, const QString& title, const QString& startPath,
                                 const QString& filter, bool multiple) {
    if (multiple) {
        return QFileDialog::getOpenFileNames(parent, title, startPath, filter);
    }
    const QString name = QFileDialog::getOpenFileName(parent, title, startPath, filter);
    // A cancelled requester gives an empty name. It becomes an empty list, not a list holding one
    // empty path, so both modes report a cancel alike.
    return name.isEmpty() ? QStringList() : QStringList{name};
}

QString QtDialogs::SaveFile(QWidget* parent, const QString& title, const QString& startPath,
                            const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, startPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString QtDialogs::Folder(QWidget* parent, const QString& title, const QString& startPath) {
    return QFileDialog::getExistingDirectory(parent, title, startPath);
}

QString QtFilter(std::string_view pattern) {
    const QStringList parts = FromCoreText(pattern).split(QLatin1Char('|'));
    // Without a '|' the whole pattern is a bare wildcard.
    if (parts.size() < 2) {
        const QString only = parts.value(0);
        return only == QLatin1String("*.*") || only.isEmpty() ? QString() : only;
    }
    QStringList filters;
    // Needing i + 1 drops a last description that has no pattern: "A|*.a|B" gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        // Qt takes "*.*" literally and would hide names without a dot, so "All|*.*" becomes "All
        // (*)".
        const QString wildcard =
            parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
        // A description that already names its pattern in brackets serves as the filter.
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + wildcard + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace dumfr
