#pragma once
// Lets a test answer the window's modal dialogs without showing them. Once a test has armed
// the seams, every requester and message box takes its answer from here.

#include <QString>
#include <QStringList>

#include <vector>

namespace dumfr::seams {

struct ShownMessage {
    QString title;
    QString text;
    bool yesNo = false;
};

// From now on dialogs answer from the queues below instead of opening.
void Arm();
void Disarm();
bool Armed();

// The next requester returns these names; an empty list answers as a cancelled requester.
// A requester with no queued answer is cancelled.
void SetNextFileNames(const QStringList& names);
// The next Yes/No box answers this; one with no queued answer says No.
void SetNextAnswer(bool yes);

// What the message boxes showed while armed, oldest first.
const std::vector<ShownMessage>& Messages();
void ClearMessages();

// Used by the window's dialogs.
bool TakeFileNames(QStringList* names);
bool TakeAnswer();
void RecordMessage(const QString& title, const QString& text, bool yesNo);

}  // namespace dumfr::seams
