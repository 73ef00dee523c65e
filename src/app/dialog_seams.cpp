/*
 * Keeps one process-wide set of queued answers and recorded messages, handed out oldest first. The
 * queues work whether or not the seams are armed, so a dialog has to ask Armed() itself. Nothing
 * here locks.
 */
#include "app/dialog_seams.h"

#include <deque>

namespace dumfr::seams {

namespace {

struct SeamState {
    bool armed = false;
    std::deque<QStringList> names;
    std::deque<bool> answers;
    std::vector<ShownMessage> messages;
};

SeamState& State() {
    static SeamState state;
    return state;
}

}  // namespace

void Arm() {
    State().armed = true;
}

void Disarm() {
    // Unused answers and recorded messages go too, so read Messages() before this.
    State() = SeamState{};
}

bool Armed() {
    return State().armed;
}

void SetNextFileNames(const QStringList& names) {
    State().names.push_back(names);
}

void SetNextAnswer(bool yes) {
    State().answers.push_back(yes);
}

const std::vector<ShownMessage>& Messages() {
    return State().messages;
}

void ClearMessages() {
    State().messages.clear();
}

// A queued empty list still returns true; false means only that nothing was queued, and names is
// emptied then.
bool TakeFileNames(QStringList* names) {
    SeamState& state = State();
    if (state.names.empty()) {
        names->clear();
        return false;
    }
    *names = state.names.front();
    state.names.pop_front();
    return true;
}

bool TakeAnswer() {
    SeamState& state = State();
    if (state.answers.empty()) {
        return false;
    }
    const bool yes = state.answers.front();
    state.answers.pop_front();
    return yes;
}

void RecordMessage(const QString& title, const QString& text, bool yesNo) {
    State().messages.push_back({title, text, yesNo});
}

}  // namespace dumfr::seams
