#pragma once
// Answers the window's dialogs from a script instead of opening them, and records the message
// boxes with their texts as the core wrote them.

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

#include "app/dialogs.h"

namespace dumfr::testing {

class ScriptedDialogs final : public Dialogs {
  public:
    struct Message {
        QString title;
        QString text;
        bool yesNo = false;
    };

    // The next requester answers these names; an empty list, or no queued answer, answers as a
    // cancelled requester.
    void AnswerNextRequester(const QStringList& names) { names_.push_back(names); }
    // The next Yes/No box answers this; one with no queued answer says No.
    void AnswerNextQuestion(bool yes) { answers_.push_back(yes); }

    // The boxes shown, oldest first.
    std::vector<Message> messages;

    void MessageOk(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({title, text, false});
    }
    bool MessageYesNo(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({title, text, true});
        if (answers_.empty()) {
            return false;
        }
        const bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    }
    QStringList OpenFiles(QWidget*, const QString&, const QString&, const QString&, bool) override {
        return NextNames();
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return NextNames().value(0);
    }
    QString Folder(QWidget*, const QString&, const QString&) override {
        return NextNames().value(0);
    }

  private:
    QStringList NextNames() {
        if (names_.empty()) {
            return {};
        }
        QStringList names = names_.front();
        names_.pop_front();
        return names;
    }

    std::deque<QStringList> names_;
    std::deque<bool> answers_;
};

}  // namespace dumfr::testing
