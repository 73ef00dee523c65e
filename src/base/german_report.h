// The window's words for what the core reports: message boxes and status texts in German,
// shown through the Shell exactly where the core reports them.
#pragma once

#include <string>
#include <vector>

#include "base/ports.h"
#include "base/run_report.h"

namespace dumfr {

// Title and text of the message box an outcome shows; an empty text shows none. A message that
// names files as the file system has them also has them in pieces, for a screen that can show
// names Windows-1252 cannot hold; its text is then the pieces joined in Windows-1252.
struct GermanMessage {
    std::string title;
    std::string text;
    std::vector<MessagePiece> pieces = {};
};
GermanMessage GermanMessageFor(const Report& report);

// "75.0 % >3/4<   Schreibe Source 'bild.png'"
std::string GermanStatusText(const FileProgress& step);
// "Suche doppelte Dateien --> 12.5 %"; a pass begins with "Prüfe Liste --> 0 %".
std::string GermanStatusText(const CheckProgress& step);
// "Ready - Dateien: 1   Gesamtgröße: 1.500kB   Gepackt: ..."
std::string GermanStatisticsLine(const RunSummary& summary);

class GermanReport final : public RunReport {
  public:
    explicit GermanReport(Shell& shell) : shell_(shell) {}

    void Tell(const Report& report) override;
    // Status field only: no event is taken, the bar is left alone.
    void FileStep(const FileProgress& step) override;
    // ShowStatus with the bar at the pass's percent.
    void CheckStep(const CheckProgress& step) override;
    // ShowStatus with the statistics line and an empty bar.
    void Finished(const RunSummary& summary) override;

  private:
    Shell& shell_;
};

}  // namespace dumfr
