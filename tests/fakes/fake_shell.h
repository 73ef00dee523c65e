/*
 * Plays the user and the window for code that talks to a Shell. A test first fills the answer
 * queues and events, then runs the code, then reads what the shell recorded. Queued events are
 * shared by ShowStatus and TakeEvent, so the order of those calls decides which event the code
 * gets to see.
 */
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ports.h"

namespace dumfr::testing {

// A scripted Shell. Events can wait in the queue (taken by whichever of ShowStatus or TakeEvent
// comes first, as in the window) or be pinned to the Nth call of TakeEvent. Requesters answer
// from queues; message boxes record what they showed.
class FakeShell : public Shell {
  public:
    struct Status {
        std::string text;
        int progress;
        // Lets a test compare the whole `shown` log with an expected vector in one step.
        bool operator==(const Status&) const = default;
    };
    struct Message {
        std::string title;
        std::string text;
        bool yesNo;
    };
    struct Request {
        std::string kind;  // "open", "save", "folder"
        std::string title;
        std::string startPath;
        std::string pattern;
        bool multiple;
    };

    // --- script ---
    void QueueEvent(Event e) { pending.push_back(e); }
    // Delivered by the nth call of TakeEvent (1-based), ahead of the queue.
    void EventAtPoll(int n, Event e) { pinned[n] = e; }
    // Polls are counted from the creation of the shell, and a second event pinned to the same poll
    // replaces the first.
    void ClickAtPoll(int n, int gadget) { EventAtPoll(n, Event{EventKind::Gadget, gadget}); }
    void CloseAtPoll(int n) { EventAtPoll(n, Event{EventKind::Close, -1}); }
    void AnswerOpen(std::vector<std::string> paths) { openAnswers.push_back(std::move(paths)); }
    void AnswerSave(std::string path) { saveAnswers.push_back(std::move(path)); }
    void AnswerFolder(std::string path) { folderAnswers.push_back(std::move(path)); }
    void AnswerYesNo(bool yes) { yesNoAnswers.push_back(yes); }

    // --- Shell ---
    void ShowStatus(const std::string& text, int progress) override {
        statusText = text;
        // The parameter hides the member of the same name, so `this->` is needed to store the
        // value.
        this->progress = progress;
        shown.push_back({text, progress});
        // Each call discards one waiting event. With two queued, one ShowStatus leaves the second
        // for TakeEvent and droppedByShowStatus at 1. Pinned events are not touched.
        if (!pending.empty()) {
            pending.pop_front();
            ++droppedByShowStatus;
        }
    }
    void SetStatusText(const std::string& text) override {
        statusText = text;
        statusTexts.push_back(text);
    }
    // Changes the current value only; `shown` gets no entry.
    void SetProgress(int value) override { progress = value; }
    Event TakeEvent() override {
        // Counted before anything else, so the first call is poll 1. onPoll runs next, ahead of
        // both lookups, and can still pin or queue an event for this same poll.
        ++polls;
        if (onPoll)
            onPoll(polls);
        // A pinned event is delivered once and leaves the queue as it was, so a queued event waits
        // for a later poll.
        if (auto it = pinned.find(polls); it != pinned.end()) {
            Event e = it->second;
            pinned.erase(it);
            return e;
        }
        if (!pending.empty()) {
            Event e = pending.front();
            pending.pop_front();
            return e;
        }
        return Event{};
    }
    void MessageOk(const std::string& title, const std::string& text) override {
        messages.push_back({title, text, false});
    }
    bool MessageYesNo(const std::string& title, const std::string& text) override {
        messages.push_back({title, text, true});
        // Without a scripted answer the reply is yes; a test that needs a no must queue it.
        if (yesNoAnswers.empty())
            return true;
        bool yes = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return yes;
    }
    std::vector<std::string> OpenFilesRequester(const std::string& title,
                                                const std::string& startPath,
                                                const std::string& pattern,
                                                bool multiple) override {
        requests.push_back({"open", title, startPath, pattern, multiple});
        // With no answer scripted the requester returns an empty list. A scripted answer is
        // returned as it stands, even with several paths when `multiple` is false.
        if (openAnswers.empty())
            return {};
        auto answer = std::move(openAnswers.front());
        openAnswers.pop_front();
        return answer;
    }
    std::string SaveFileRequester(const std::string& title, const std::string& startPath,
                                  const std::string& pattern) override {
        requests.push_back({"save", title, startPath, pattern, false});
        return Pop(saveAnswers);
    }
    std::string FolderRequester(const std::string& title, const std::string& startPath) override {
        requests.push_back({"folder", title, startPath, "", false});
        return Pop(folderAnswers);
    }
    bool OpenWithDefaultProgram(const std::string& documentOrAddress) override {
        opened.push_back(documentOrAddress);
        return openResult;
    }
    // Only counts and then returns, so the calling code runs on after it.
    void EndProgramNow() override { ++endProgramCalls; }
    void ScrollListToRow(int row) override { scrolledTo.push_back(row); }

    // --- observed state ---
    std::string statusText;
    int progress = 0;
    std::vector<Status> shown;             // every ShowStatus call
    std::vector<std::string> statusTexts;  // every SetStatusText call
    std::vector<Message> messages;
    std::vector<Request> requests;
    std::vector<std::string> opened;
    std::vector<int> scrolledTo;
    int polls = 0;
    int droppedByShowStatus = 0;
    int endProgramCalls = 0;
    bool openResult = true;
    std::function<void(int poll)> onPoll;

    std::deque<Event> pending;
    std::map<int, Event> pinned;
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::string> saveAnswers;
    std::deque<std::string> folderAnswers;
    std::deque<bool> yesNoAnswers;

  private:
    // Takes the oldest answer, or gives an empty string when none is left, since front() on an
    // empty deque is undefined.
    static std::string Pop(std::deque<std::string>& q) {
        if (q.empty())
            return {};
        std::string s = std::move(q.front());
        q.pop_front();
        return s;
    }
};

}  // namespace dumfr::testing
