#include "cli/terminal_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/text_codec.h"
#include "cli/english_report.h"
#include "generator/generation_run.h"

namespace dumfr {

namespace {

// Why a source file could not be opened, when the file system can tell.
std::string WhyNotOpened(const std::string& core) {
    sys::Status st;
    if (!sys::PathStatus(ToNativePath(core), st)) {
        return ": " + sys::ErrorText(sys::LastError());
    }
    if (st.kind != sys::Kind::kFile) {
        return ": it is not a regular file (a pipe or a device)";
    }
    return {};
}

}  // namespace

std::atomic<bool> g_interrupted{false};

TerminalPorts::TerminalPorts(const GenerateOptions& options)
    : options_(options), bar_(!options.quiet && sys::ErrorIsTerminal()) {
    checks_[CheckExtractAll] = options.extractAll;
    checks_[CheckDeleteAll] = options.deleteAll;
    checks_[CheckDialog] = options.dialog;
    checks_[CheckCompress] = options.pack && !options.includeBinary;
    checks_[CheckSubfolders] = options.subfolders;
    // Options are taken as if the person had ticked them: the dialog keeps its Extract_All.
    KeepExtractAllForTheDialog(CheckExtractAll, *this);
    menu_[MenuDialect39] = options.dialect39;
    menu_[MenuDialect400] = !options.dialect39;
    menu_[MenuInsertDataSection] = !options.includeBinary;
    menu_[MenuInsertIncludeBinary] = options.includeBinary;
    captions_[ButtonStart] = kCaptionStart;
    captions_[ButtonCheck] = kCaptionCheck;
}

void TerminalPorts::ClearBar() {
    if (drawn_) {
        // Carriage return, then the terminal sequence that erases to the end of the line.
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }
}

void TerminalPorts::Tell(const Report& report) {
    ClearBar();
    if (IsFailure(report.outcome)) {
        ++failures;
    }
    std::string message = EnglishMessage(report);
    if (report.outcome == Outcome::kCannotOpenSource) {
        message += WhyNotOpened(report.path);
    }
    // With <=, an empty message still prints one line. For "a\nb" (size 3) start runs 0, 2, 4 and
    // two lines come out, each with the prefix.
    for (size_t start = 0; start <= message.size();) {
        const size_t end = std::min(message.find('\n', start), message.size());
        std::fprintf(stderr, "dumfr generate: %.*s\n", static_cast<int>(end - start),
                     message.data() + start);
        start = end + 1;
    }
}

void TerminalPorts::FileStep(const FileProgress& step) {
    step_ = step;
    Draw();
}

void TerminalPorts::Finished(const RunSummary& result) {
    summary = result;
}

void TerminalPorts::SetProgress(int progress) {
    progress_ = progress;
    Draw();
}

Event TerminalPorts::TakeEvent() {
    // The flag is not cleared here, so every later call gives a stop event again.
    if (!g_interrupted) {
        return Event{};
    }
    switch (phase) {
        case RunPhase::kCollecting:
            return Event{EventKind::Close, -1};
        case RunPhase::kGenerating:
            break;
    }
    // The list check runs inside the generation and listens to its own button.
    return Event{EventKind::Gadget,
                 ButtonText(ButtonCheck) == kCaptionCancelCheck ? ButtonCheck : ButtonStart};
}

// The core reports everything a run can say as values; a message box that still comes is
// shown as it is.
void TerminalPorts::MessageOk(const std::string& title, const std::string& text) {
    ClearBar();
    std::fprintf(stderr, "dumfr generate: %s: %s\n", Cp1252ToUtf8(title).c_str(),
                 Cp1252ToUtf8(text).c_str());
}

bool TerminalPorts::MessageYesNo(const std::string& title, const std::string& text) {
    MessageOk(title, text);
    return false;
}

std::string TerminalPorts::ButtonText(int gadget) const {
    auto it = captions_.find(gadget);
    return it == captions_.end() ? std::string() : it->second;
}

void TerminalPorts::Draw() {
    if (!bar_ || phase != RunPhase::kGenerating || !step_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second. After ClearBar drawn_ is false, so the bar comes back at the
    // next step without waiting.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) {
        return;
    }
    lastDraw_ = now;
    std::fprintf(stderr, "\r\033[K%s", EnglishProgressBar(*step_, progress_).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace dumfr
