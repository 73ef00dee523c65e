/*
 * Turns the outcomes, progress steps and totals of a run into German texts and hands them to the
 * Shell. The free functions build the texts without touching a shell, and GermanReport passes
 * their results on: Tell to a message box, FileStep to the status text, CheckStep and Finished to
 * the status text and the bar together. GermanReport holds nothing but a reference to the Shell,
 * which must outlive it. IsFailure sorts the same outcomes into failures and notices, but Tell
 * does not consult it, so a box title and that sorting are chosen separately.
 */
#include "base/german_report.h"

#include <cmath>
#include <utility>

#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"

namespace dumfr {

bool IsFailure(Outcome outcome) {
    // There is no default case, so a compiler can warn when an outcome is added but not sorted
    // here. Until it is listed, such an outcome counts as a failure.
    switch (outcome) {
        case Outcome::kBackfileNotCreated:
        case Outcome::kMissingFileRemoved:
        case Outcome::kRepeatedNameLeftOut:
        case Outcome::kLabelMadeUnique:
            return false;
        case Outcome::kNoFiles:
        case Outcome::kCannotCreateOutput:
        case Outcome::kCannotWriteOutput:
        case Outcome::kOutputIsASource:
        case Outcome::kNameBreaksSource:
        case Outcome::kNameWindowsCannotHold:
        case Outcome::kCannotOpenSource:
        case Outcome::kCannotReadSource:
        case Outcome::kSourceTooLarge:
        case Outcome::kNotEnoughMemory:
        case Outcome::kListEmpty:
        case Outcome::kListNotSaved:
        case Outcome::kListNotFullySaved:
        case Outcome::kNamesLeftOut:
            break;
    }
    return true;
}

namespace {

// A message box with thousands of names helps nobody; the rest is counted.
constexpr size_t kNamesShown = 20;

// The flag is true for the names and false for the text around them, so each name is a piece of
// its own. Of 23 names 20 are listed, followed by "... und 3 weitere".
void AppendNames(std::vector<MessagePiece>& pieces, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        pieces.push_back({"\n", false});
        pieces.push_back({names[i], true});
    }
    // Checked before the subtraction, which is unsigned and would wrap around for a shorter list.
    if (names.size() > kNamesShown) {
        pieces.push_back(
            {"\n... und " + Str(static_cast<int64_t>(names.size() - kNamesShown)) + " weitere",
             false});
    }
}

std::vector<MessagePiece> LeftOutPieces(const LeftOutNames& names) {
    std::vector<MessagePiece> pieces;
    // Without names there must be no pieces at all, not even the opening sentence: Tell opens the
    // box for names as soon as there is one piece.
    if (names.Empty()) {
        return pieces;
    }
    pieces.push_back({"Nicht alle Dateien wurden hinzugef\xFCgt.", false});
    if (!names.unrepresentable.empty()) {
        pieces.push_back({"\n\nDiese Namen lassen sich nicht in Windows-1252 schreiben:", false});
        AppendNames(pieces, names.unrepresentable);
    }
    if (!names.tooLarge.empty()) {
        // The literal is split after \xDF because a hex escape takes in all hex digits that
        // follow, and the "e" of "er" is one. Joined, the escape would no longer fit a char. Keep
        // such a split wherever the next letter is a digit or one of a to f.
        pieces.push_back(
            {"\n\nDiese Dateien sind 2 GB oder gr\xF6\xDF"
             "er:",
             false});
        AppendNames(pieces, names.tooLarge);
    }
    return pieces;
}

}  // namespace

GermanMessage GermanMessageFor(const Report& report) {
    switch (report.outcome) {
        case Outcome::kNoFiles:
            return {"Info",
                    "Erst eine Datei hinzuf\xFC"
                    "gen!"};
        case Outcome::kCannotCreateOutput:
            return {"Fehler", "Konnte die Zieldatei nicht erstellen!"};
        case Outcome::kCannotWriteOutput:
            return {"Fehler", "Konnte die Zieldatei nicht schreiben!"};
        case Outcome::kOutputIsASource:
            return {"Fehler", "Die Zieldatei steht selbst in der Liste der Quelldateien!"};
        case Outcome::kNameBreaksSource:
            return {"Fehler", "Der Name '" + report.path +
                                  "' enth\xE4"
                                  "lt ein Anf\xFC"
                                  "hrungszeichen oder ein Steuerzeichen und kann nicht in den "
                                  "Quelltext geschrieben werden!"};
        case Outcome::kNameWindowsCannotHold:
            return {"Fehler", "Der Name '" + report.path +
                                  "' kann unter Windows nicht als Datei angelegt werden (ein "
                                  "Ger\xE4tename wie NUL oder COM1, eines der Zeichen \\ / : * ? "
                                  "\" < > | oder ein Punkt oder Leerzeichen am Ende), und das "
                                  "erzeugte Programm k\xF6nnte sie nicht entpacken!"};
        case Outcome::kCannotOpenSource:
            return {"Fehler",
                    "Konnte die Quelldatei nicht \xF6"
                    "ffnen!"};
        case Outcome::kCannotReadSource:
            return {"Fehler", "Konnte die Quelldatei nicht lesen!"};
        case Outcome::kSourceTooLarge:
            // Shows the file name without its folder, unlike the other messages here that put
            // report.path in whole.
            return {"Fehler", "Die Datei '" + std::string(FilePart(report.path)) +
                                  "' ist zu gro\xDF"
                                  ": Dateien ab 2 GiB k\xF6"
                                  "nnen nicht eingef\xFC"
                                  "gt werden!"};
        case Outcome::kNotEnoughMemory:
            return {"Fehler", kNotEnoughMemory};
        case Outcome::kBackfileNotCreated:
            return {"Error", "Das Backfile konnte nicht angelegt werden!"};
        case Outcome::kMissingFileRemoved:
            return {"Fehler", "Die Datei '" + report.path + "' existiert nicht!"};
        case Outcome::kRepeatedNameLeftOut:
            // The window leaves repeats out without a word; the list shows what stays.
            break;
        case Outcome::kLabelMadeUnique:
            // The label is shown behind the prefix Extract_, so a label of bild_2 reads as
            // Extract_bild_2. The concatenation starts with a std::string operand, which is what
            // lets the literals after it be joined with +.
            return {"Info", "Die Prozedur der Datei '" + report.path + "' hei\xDF" + "t Extract_" +
                                report.label +
                                ": ihr Name ergibt dieselbe Prozedur wie eine fr\xFC" +
                                "here Datei."};
        case Outcome::kListEmpty:
            return {"Info",
                    "Keine Eintr\xE4"
                    "ge in der Liste!"};
        case Outcome::kListNotSaved:
            return {"Fehler", "Die Liste konnte nicht gespeichert werden!"};
        case Outcome::kListNotFullySaved:
            return {"Fehler",
                    "Die Liste konnte nicht vollst\xE4"
                    "ndig gespeichert werden!"};
        case Outcome::kNamesLeftOut: {
            // Nothing left out, nothing to say.
            std::vector<MessagePiece> pieces = LeftOutPieces(report.names);
            // The text must be made before the pieces are moved into the result; afterwards they
            // could no longer be relied on.
            std::string text = MessagePiecesText(pieces);
            return {"Info", std::move(text), std::move(pieces)};
        }
    }
    // Reached by the outcome that breaks out of the switch. Title, text and pieces are all empty,
    // which Tell takes as no box.
    return {};
}

std::string GermanStatusText(const FileProgress& step) {
    const char* action =
        step.phase == FilePhase::kPacking ? "<   Packe Datei '" : "<   Schreibe Source '";
    // File 2 of 4 named a.txt, packed at 50 percent, gives "50.0 % >2/4<   Packe Datei 'a.txt'". A
    // phase other than kPacking is worded as writing the source.
    return StrF(step.percent, 1) + " % >" + Str(step.fileNumber) + "/" + Str(step.fileCount) +
           action + step.fileName + "'";
}

std::string GermanStatusText(const CheckProgress& step) {
    constexpr char kCheckingList[] =
        "Pr\xFC"
        "fe Liste --> ";
    // The opening step ignores both phase and percent and has a fixed "0 %". A later step at zero
    // percent reads "0.0 %", as StrF writes one decimal.
    if (step.begins) {
        return std::string(kCheckingList) + "0 %";
    }
    // Preset to the wording for missing files, so that case has nothing to do in the switch. The
    // pointer refers to a constant in this function and must not be kept beyond it.
    const char* text = kCheckingList;
    switch (step.phase) {
        case CheckPhase::kMissingFiles:
            break;
        case CheckPhase::kFindingRepeats:
            text = "Suche doppelte Dateien --> ";
            break;
        case CheckPhase::kRemovingRepeats:
            text = "Entferne doppelte Dateien --> ";
            break;
    }
    return text + StrF(step.percent, 1) + " %";
}

namespace {

// K(x) of the statistics line: kilobytes of 1000 bytes with three decimals.
std::string Kilobytes(int64_t bytes) {
    // 1500 bytes give "1.500". The division is done in double, but StrF takes a float, which holds
    // about seven digits: 1234567890 bytes come out as "1234567.875".
    return StrF(static_cast<float>(static_cast<double>(bytes) / 1000.0), 3);
}

}  // namespace

std::string GermanStatisticsLine(const RunSummary& summary) {
    std::string line = "Ready - Dateien: " + Str(summary.files) +
                       "   Gesamtgr\xF6\xDF"
                       "e: " +
                       Kilobytes(summary.totalBytes) + "kB";
    // The packing figures are read and shown only for a run with a data section. savedKB is in
    // kilobytes already, so it goes to StrF directly, while packedBytes passes through Kilobytes:
    // 600 bytes read "0.600kB".
    if (summary.dataSection) {
        line += "   Gepackt: " + Kilobytes(summary.packedBytes) +
                "kB   Gespart: " + StrF(summary.savedKB, 3) +
                "kB   Verh\xE4"
                "ltnis: " +
                StrF(summary.packRatio, 2) + "%";
    }
    return line;
}

void GermanReport::Tell(const Report& report) {
    const GermanMessage message = GermanMessageFor(report);
    // Pieces are tried first because a message that has them carries the joined text as well.
    // Testing the text first would send the names through MessageOk in Windows-1252, where some of
    // them can't be written.
    if (!message.pieces.empty()) {
        shell_.MessageOkNaming(message.title, message.pieces);
    } else if (!message.text.empty()) {
        shell_.MessageOk(message.title, message.text);
    }
}

void GermanReport::FileStep(const FileProgress& step) {
    shell_.SetStatusText(GermanStatusText(step));
}

// A percent of 12.5 sets the bar to 12 and 13.5 sets it to 14, while the text keeps the decimal.
// The opening step puts the bar at 0 whatever its percent holds, to agree with the fixed "0 %" in
// the text.
void GermanReport::CheckStep(const CheckProgress& step) {
    // The bar takes the nearest integer, halves to even (the default rounding mode).
    shell_.ShowStatus(GermanStatusText(step),
                      step.begins ? 0 : static_cast<int>(std::nearbyint(step.percent)));
}

void GermanReport::Finished(const RunSummary& summary) {
    // The 0 empties the bar in the same call that replaces the last progress text with the totals.
    shell_.ShowStatus(GermanStatisticsLine(summary), 0);
}

}  // namespace dumfr
