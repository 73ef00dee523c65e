#pragma once
// The window's modal dialogs: message boxes and the file, save and folder requesters. The
// window's ports ask through this interface; the program opens Qt's dialogs, a test answers in
// their place.

#include <QString>
#include <QStringList>

#include <string_view>

class QWidget;

namespace dumfr {

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // Texts as the core wrote them, line ends and all; how much of them a box can show is the
    // box's affair.
    virtual void MessageOk(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool MessageYesNo(QWidget* parent, const QString& title, const QString& text) = 0;

    // Paths are absolute; a cancelled requester gives nothing. `filter` is in Qt's form
    // (QtFilter); empty offers every file.
    virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& startPath,
                                  const QString& filter, bool multiple) = 0;
    // No question about replacing an existing file: the program asks itself where it matters.
    virtual QString SaveFile(QWidget* parent, const QString& title, const QString& startPath,
                             const QString& filter) = 0;
    virtual QString Folder(QWidget* parent, const QString& title, const QString& startPath) = 0;
};

// Qt's own dialogs, application-modal.
class QtDialogs final : public Dialogs {
  public:
    void MessageOk(QWidget* parent, const QString& title, const QString& text) override;
    bool MessageYesNo(QWidget* parent, const QString& title, const QString& text) override;
    QStringList OpenFiles(QWidget* parent, const QString& title, const QString& startPath,
                          const QString& filter, bool multiple) override;
    QString SaveFile(QWidget* parent, const QString& title, const QString& startPath,
                     const QString& filter) override;
    QString Folder(QWidget* parent, const QString& title, const QString& startPath) override;
};

// The core's "Description|*.ext" pairs (Windows-1252) as Qt's "Description (*.ext)" filters;
// a lone "*.*" or nothing offers every file.
QString QtFilter(std::string_view pattern);

}  // namespace dumfr
