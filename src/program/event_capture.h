#pragma once
// While a long operation runs, the window's events are not dispatched: the window gives them
// its default processing (painting, control feedback) and keeps what they were here, for the
// operation's polls (Shell::TakeEvent) to see.

#include <cstdint>
#include <deque>

#include "base/ports.h"

namespace dumfr {

class EventCapture {
  public:
    // Long operations nest (an update check inside a command); the outermost one's begin and
    // end clear what was kept.
    void Begin();
    void End();
    bool Running() const { return depth_ > 0; }
    // Counts the outermost begins, so that a window can poll at once when a new run starts.
    uint64_t Runs() const { return runs_; }

    // Keeps an event that arrived while an operation runs. Beyond a bound only the events a
    // poll may act on are kept.
    void Capture(Event event);
    // The oldest kept event, kind None when there is none.
    Event Take();
    // What a status update takes is only painted: every event but those a poll may act on goes.
    void DropUnwatched();

    // The only events a long operation's poll may act on: its stop click, the folder scan's
    // click and a close request. Other polls drop them, but none may lose them.
    static bool WatchedByPolls(const Event& event);

  private:
    std::deque<Event> captured_;
    int depth_ = 0;
    uint64_t runs_ = 0;
};

}  // namespace dumfr
