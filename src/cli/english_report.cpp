#include "cli/english_report.h"

#include <algorithm>

#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/text_codec.h"

namespace dumfr {

std::string EnglishMessage(const Report& report) {
    // Rows hold Windows-1252; the output path, a list file's and left-out names are native.
    // Appended, not "'" + temporary: GCC 12 warns falsely about that in Release (-Wrestrict).
    std::string name = "'";
    name.append(Cp1252ToUtf8(report.path)).push_back('\'');
    const std::string output = "'" + report.path + "'";
    switch (report.outcome) {
        case Outcome::kNoFiles:
            return "error: no input files";
        case Outcome::kCannotCreateOutput:
            return "error: cannot create the output file " + output +
                   (report.error != 0 ? ": " + sys::ErrorText(report.error) : "");
        case Outcome::kCannotWriteOutput:
            return "error: cannot write the output file " + output +
                   (report.error != 0 ? ": " + sys::ErrorText(report.error) : " (disk full?)") +
                   "; an earlier file of that name stays as it was";
        case Outcome::kOutputIsASource:
            return "error: the output file " + output + " is one of the inputs";
        case Outcome::kNameBreaksSource:
            return "error: the name " + name +
                   " holds a double quote or a control character, which the source can't carry";
        case Outcome::kNameWindowsCannotHold:
            return "error: the file name of " + name +
                   " cannot be made on Windows, where the generated source writes its files (" +
                   sys::WhyNotAWindowsName(FilePart(Cp1252ToUtf8(report.path))) + ")";
        case Outcome::kCannotOpenSource:
            return "error: cannot open the input file " + name;
        case Outcome::kCannotReadSource:
            return "error: the input file " + name +
                   " changed or could not be read while it was written out";
        case Outcome::kSourceTooLarge:
            return "error: the input file " + name + " is 2 GiB or larger and cannot be embedded";
        case Outcome::kNotEnoughMemory:
            return "error: not enough memory; the output " + output + " was not written";
        case Outcome::kBackfileNotCreated:
            return "warning: cannot create the temporary file for " + name +
                   "; its packed data is written from memory";
        case Outcome::kMissingFileRemoved:
            return "warning: skipping missing input " + name;
        case Outcome::kLabelMadeUnique:
            return "warning: the procedure of " + name + " is Extract_" +
                   Cp1252ToUtf8(report.label) +
                   ": its name gives the same procedure as an earlier file's";
        case Outcome::kRepeatedNameLeftOut:
            return "warning: " + name +
                   " repeats the file name of an earlier input and is left out";
        case Outcome::kListEmpty:
            return "error: the list has no entries to save";
        case Outcome::kListNotSaved:
            return "error: cannot create the list file " + output;
        case Outcome::kListNotFullySaved:
            return "error: cannot write the list file " + output +
                   "; an earlier file of that name stays as it was";
        case Outcome::kNamesLeftOut: {
            std::string lines;
            const auto line = [&lines](const std::string& text) {
                lines += lines.empty() ? "error: " : "\nerror: ";
                lines += text;
            };
            for (const std::string& native : report.names.unrepresentable) {
                line("'" + native + "' has a name Windows-1252 cannot hold");
            }
            for (const std::string& native : report.names.tooLarge) {
                line("'" + native + "' is 2 GiB or larger");
            }
            return lines;
        }
    }
    return "error: the run failed";
}

namespace {

std::string Kilobytes(int64_t bytes) {
    // A kilobyte is 1000 bytes here, so 1520 bytes show as 1.520. The division is done in double;
    // the float handed on keeps about seven significant digits, so the last places of very large
    // totals are rounded.
    return StrF(static_cast<float>(static_cast<double>(bytes) / 1000.0), 3);
}

}  // namespace

std::string EnglishSummary(const RunSummary& summary, const std::string& output, bool packed) {
    std::string line = "wrote " + output + ": " + Str(summary.files) +
                       (summary.files == 1 ? " file, " : " files, ") +
                       Kilobytes(summary.totalBytes) + " kB";
    if (summary.dataSection && packed) {
        line += ", packed " + Kilobytes(summary.packedBytes) + " kB, saved " +
                StrF(summary.savedKB, 3) + " kB, ratio " + StrF(summary.packRatio, 2) + "%";
    }
    return line;
}

std::string EnglishProgressBar(const FileProgress& step, int progress) {
    constexpr int kWidth = 30;
    constexpr size_t kNameWidth = 40;
    // The bar length below is cast to size_t, so a negative value would ask for a huge string, and
    // one above 100 would overfill the bar before resize cuts it.
    progress = std::clamp(progress, 0, 100);
    std::string name = Cp1252ToUtf8(step.fileName);
    if (name.size() > kNameWidth) {
        // The end of the name tells most; the cut never splits a character.
        size_t start = name.size() - (kNameWidth - 3);
        // Lengths count bytes, not characters. A name of 50 bytes starts at byte 13, which leaves
        // 37 and the three dots. If that byte is a UTF-8 continuation byte (binary 10xxxxxx), the
        // start moves on to the next character, and the result is a little shorter than 40.
        while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) {
            ++start;
        }
        name = "..." + name.substr(start);
    }
    // Integer division rounds down: 25 gives 750 / 100 = 7 marks and 99 gives 29, so the bar is
    // full only at 100. The resize then fills the rest with dots.
    std::string bar(static_cast<size_t>(progress * kWidth / 100), '#');
    bar.resize(kWidth, '.');
    std::string percent = Str(progress) + "%";
    // Pads to four places so that the text behind it stays in its column: "5%" gets two blanks,
    // "100%" none. The min keeps the unsigned subtraction from wrapping.
    percent.insert(0, 4 - std::min<size_t>(percent.size(), 4), ' ');
    return "[" + bar + "] " + percent + "  " + Str(step.fileNumber) + "/" + Str(step.fileCount) +
           (step.phase == FilePhase::kPacking ? " packing " : " writing ") + name;
}

}  // namespace dumfr
