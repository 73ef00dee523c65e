#include "program/event_capture.h"

#include <algorithm>

#include "base/ids.h"

namespace dumfr {

namespace {

constexpr size_t kMaxCapturedEvents = 256;

}  // namespace

bool EventCapture::WatchedByPolls(const Event& event) {
    return event.kind == EventKind::Close || event.IsGadget(ButtonStart) ||
           event.IsGadget(ButtonCheck) || event.IsGadget(ButtonAddFolder);
}

void EventCapture::Begin() {
    if (depth_++ == 0) {
        captured_.clear();
        ++runs_;
    }
}

void EventCapture::End() {
    if (depth_ > 0 && --depth_ == 0) {
        // Clicks left over from the run were meant for it, not for what comes next.
        captured_.clear();
    }
}

void EventCapture::Capture(Event event) {
    if (captured_.size() < kMaxCapturedEvents || WatchedByPolls(event)) {
        captured_.push_back(event);
    }
}

Event EventCapture::Take() {
    if (captured_.empty()) {
        return Event{};
    }
    const Event event = captured_.front();
    captured_.pop_front();
    return event;
}

void EventCapture::DropUnwatched() {
    std::erase_if(captured_, [](const Event& e) { return !WatchedByPolls(e); });
}

}  // namespace dumfr
