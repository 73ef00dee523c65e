// `dumfr list`, `dumfr verify` and `dumfr extract`: a generated source read back without
// PureBasic.
#include "cli/read_verbs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/text_codec.h"
#include "cli/options.h"
#include "reader/file_compare.h"
#include "reader/source_reader.h"
#include "reader/stored_data.h"
#include "reader/target_name.h"

namespace dumfr {
namespace {

// Each option entry holds a long name, a short letter or 0 for none, a value name that is empty
// for a plain switch, and its help text. ListMain asks for "json" by the long name, so a rename
// has to be made in both places.
const OptionTable kListCommand{
    "list",
    "SOURCE.pb",
    "Lists the file blocks of a PureBasic source written by Datenumformer, one line\n"
    "per block in source order: number, procedure, file name, length, stored bytes,\n"
    "and how the file is carried: \"stored\", \"packed\" with its ratio, or\n"
    "\"IncludeBinary\" with the path it names. Exit status 0 when every block can be\n"
    "read.\n",
    {{"json", 0, "", "the same as a JSON array"}}};

// "against" names a value, FOLDER, so VerifyMain reads it with Last(), while "quiet" is a switch
// read with Has(). The states promised in the help text are the strings handed to `say` and to
// Tally::Summary; change them together.
const OptionTable kVerifyCommand{
    "verify",
    "SOURCE.pb",
    "Decodes every file block of SOURCE.pb: its Data.l values against the length and\n"
    "flag lines, a packed stream through the checked decoder and its checksum. An\n"
    "IncludeBinary block is ok when the file it names can be read and has the length\n"
    "the block names. Prints one line per block (ok, differs, missing, damaged), and\n"
    "a summary on standard error; exit status 0 only when every block is ok.\n",
    {{"against", 0, "FOLDER", "compare DataSection blocks with the files in FOLDER"},
     {"quiet", 'q', "", "print only the blocks that are not ok, and no summary"}}};

// "kept" counts as a failure in ExtractMain because this help text ties exit status 0 to every
// DataSection block's file being in FOLDER: a differing file left in place is not the block's
// file.
const OptionTable kExtractCommand{
    "extract",
    "SOURCE.pb FOLDER",
    "Writes the file of every DataSection block of SOURCE.pb into FOLDER (made when\n"
    "missing) under its file name. IncludeBinary blocks are not extractable. A name\n"
    "that would leave FOLDER is refused and nothing is written for it. Prints one\n"
    "line per block, and a summary on standard error; exit status 0 only when every\n"
    "DataSection block's file is in FOLDER now.\n",
    {{"force", 'f', "", "replace files that exist already (they are kept otherwise)"},
     {"quiet", 'q', "", "print only the blocks that failed, and no summary"}}};

// Parses the command line of a verb with `operands` operands; gives an exit status when the
// command ends here (help or a usage error).
std::optional<int> Parse(const OptionTable& table, int argc, char** argv, size_t operands,
                         ParsedArgs& args) {
    if (std::optional<int> status = ParseCommandLine(table, argc, argv, args)) {
        return status;
    }
    // Once this check has passed, the verbs index Operands()[0], and extract also [1], without
    // looking at the size again. The wording below knows only the one-operand and two-operand
    // forms; a verb with another count needs its own message.
    if (args.Operands().size() != operands) {
        return UsageError(
            table, operands == 1 ? "needs one source file" : "needs a source file and a folder");
    }
    return std::nullopt;
}

// Names and paths in a SourceBlock are Windows-1252 bytes and must pass through here before they
// are printed or put into JSON. Paths to open go through ToNativePath from the raw bytes instead,
// so this result is for display only.
std::string Shown(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

// Text for the terminal: control characters from a source (ESC, BEL, CR, and the C1 controls
// U+0080 to U+009F) are shown escaped, so that a crafted name can neither retitle the terminal
// nor overwrite a line with a fake one. The JSON output escapes them its own way.
std::string TerminalSafe(const std::string& utf8) {
    // The two digits come from the high and the low half of the byte: ESC is 0x1B, so c >> 4 gives
    // '1' and c & 15 gives 'B', and the output reads \x1B.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            const auto d = static_cast<unsigned char>(utf8[++i]);
            out += "\\u00";
            out += kHex[d >> 4];
            out += kHex[d & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ProcedureName(const SourceBlock& b) {
    return "Extract_" + Shown(b.label);
}

// Built from source text and not yet escaped: verify and extract wrap the result in TerminalSafe
// before printing it.
std::string Heading(const SourceBlock& b) {
    return "block " + Str(b.number) + " (" + ProcedureName(b) + ", " + Shown(b.fileName) + ")";
}

// A damaged block's problem as a per-block line tells it: with its line, or alone.
std::string ProblemText(const SourceBlock& b) {
    // Gives an empty text for a sound block. A problem whose line is 0 or less belongs to no
    // particular line, so its text stands alone.
    if (!b.problem) {
        return {};
    }
    return b.problem->line > 0 ? "line " + Str(b.problem->line) + ": " + b.problem->text
                               : b.problem->text;
}

// Stored size as a percentage of the unpacked length, so smaller is better: 512 stored bytes for a
// length of 2048 give "25.00". An empty or unknown length gives "0.00" and avoids a division by
// zero.
std::string Ratio(const SourceBlock& b) {
    if (b.length <= 0) {
        return "0.00";
    }
    // As the generator's "Packrate" comment works it out.
    const auto ratio =
        static_cast<float>(static_cast<double>(b.stored) / static_cast<double>(b.length) * 100.0);
    return StrF(ratio, 2);
}

std::string KindText(const SourceBlock& b) {
    // A problem is reported ahead of the kind, because the sizes and the path of a damaged block
    // may not be usable for a ratio or an IncludeBinary text.
    if (b.problem) {
        return "damaged: " + ProblemText(b);
    }
    switch (b.kind) {
        case BlockKind::kStored:
            return "stored";
        case BlockKind::kPacked:
            return "packed " + Ratio(b) + "%";
        case BlockKind::kIncludeBinary:
            return "IncludeBinary \"" + Shown(b.includePath) + "\"";
        case BlockKind::kUnknown:
            break;
    }
    return "unknown";
}

// Reads the source block by block; when reading fails says so and gives the exit status.
std::optional<int> ReadSourceBlocks(const char* verb, const std::string& path,
                                    const BlockVisitor& visit, SourceSummary& summary) {
    // `visit` runs while the source is being read, and its span of stored bytes is used by the
    // callers only inside the call. `summary` is filled in even on failure, but the callers return
    // the status given here before they look at it.
    ReadResult read;
    summary = ReadSourceFile(path, visit, read);
    if (read) {
        return std::nullopt;
    }
    // These three outcomes get fixed wording; for every other failure the system's error code is
    // turned into text.
    const std::string why = read.failure == ReadFailure::kOutOfMemory  ? "not enough memory"
                            : read.failure == ReadFailure::kFolder     ? "it is a folder"
                            : read.failure == ReadFailure::kNotRegular ? "it is not a regular file"
                                                                       : sys::ErrorText(read.error);
    std::fprintf(stderr, "dumfr %s: error: cannot read %s: %s\n", verb, path.c_str(), why.c_str());
    return kExitFailed;
}

// A source without a single file block is an error, unless it carries this program's banner
// (a list that the check emptied gives such a source).
bool ReportEmpty(const char* verb, const std::string& path, const SourceSummary& summary) {
    // True means the error has been told and the caller must fail. With the banner present, zero
    // blocks is a valid result: list --json then prints "[]" and verify sums up "0 blocks: ...".
    if (summary.blocks > 0 || summary.banner) {
        return false;
    }
    std::fprintf(stderr,
                 "dumfr %s: error: %s holds no file block (no \"Procedure Extract_...\" with a "
                 "DataSection)\n",
                 verb, path.c_str());
    return true;
}

// Counts characters rather than bytes, so that accented names line up in the table. UTF-8
// continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, where only C3 counts,
// giving width 1.
size_t Width(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// `right` means right-aligned, with the fill in front of the text. The test on w keeps the
// unsigned subtraction from wrapping to a huge count when the text is wider than the column.
std::string Padded(const std::string& text, size_t width, bool right) {
    const size_t w = Width(text);
    const std::string fill(w < width ? width - w : 0, ' ');
    return right ? fill + text : text + fill;
}

std::string Json(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// These strings are part of the JSON output that scripts read. They leave out the ratio and the
// path that KindText mixes in, which JsonBlock gives as members of their own.
std::string JsonKind(BlockKind kind) {
    switch (kind) {
        case BlockKind::kStored:
            return "stored";
        case BlockKind::kPacked:
            return "packed";
        case BlockKind::kIncludeBinary:
            return "IncludeBinary";
        case BlockKind::kUnknown:
            break;
    }
    return "unknown";
}

// A negative length or stored size means unknown and becomes null, so a reader can tell it from a
// real 0. "ratio", "path" and "problem" appear only when they apply, and a reader must allow for
// their absence. The ratio goes in unquoted as a JSON number.
std::string JsonBlock(const SourceBlock& b) {
    std::string o = "{\"number\": " + Str(b.number) + ", \"line\": " + Str(b.line) +
                    ", \"procedure\": " + Json(ProcedureName(b)) +
                    ", \"file\": " + Json(Shown(b.fileName)) +
                    ", \"length\": " + (b.length >= 0 ? Str(b.length) : "null") +
                    ", \"stored\": " + (b.stored >= 0 ? Str(b.stored) : "null") +
                    ", \"kind\": " + Json(JsonKind(b.kind));
    if (b.kind == BlockKind::kPacked && b.stored >= 0) {
        o += ", \"ratio\": " + Ratio(b);
    }
    if (b.kind == BlockKind::kIncludeBinary) {
        o += ", \"path\": " + Json(Shown(b.includePath));
    }
    if (b.problem) {
        o += ", \"problem\": " + Json(DescribeProblem(b));
    }
    return o + "}";
}

// The native path of an IncludeBinary line: a relative one is read from the source's folder,
// as the compiler reads it.
std::string IncludedFile(const std::string& sourcePath, const std::string& cp1252) {
    // An absolute path is taken as it stands. Otherwise the base is the folder of the source and
    // not the working directory, so verify gives the same answer wherever it is started.
    const std::string path = ToNativePath(cp1252);
    if (sys::IsAbsolute(path)) {
        return path;
    }
    return JoinPath(FolderPart(sourcePath), path);
}

// Counts the outcome of each block by its state and remembers whether one of them was a failure.
// Whether a state is a failure is the caller's decision: extract passes "not extractable" as ok.
struct Tally {
    std::map<std::string, int> counts;
    bool failed = false;
    void Add(const std::string& state, bool ok) {
        ++counts[state];
        failed = failed || !ok;
    }
    // States are printed in the given order, with 0 for those that never came up: two ok and one
    // damaged in verify give "3 blocks: 2 ok, 0 differs, 0 missing, 1 damaged". A state missing
    // from `order` would be counted but not shown, so a new one must be added to the caller's list
    // too.
    std::string Summary(int blocks, const std::vector<std::string>& order) const {
        std::string line = Str(blocks) + (blocks == 1 ? " block:" : " blocks:");
        for (size_t i = 0; i < order.size(); ++i) {
            const auto it = counts.find(order[i]);
            line +=
                (i == 0 ? " " : ", ") + Str(it == counts.end() ? 0 : it->second) + " " + order[i];
        }
        return line;
    }
};

}  // namespace

int ListMain(int argc, char** argv) {
    ParsedArgs args;
    if (auto status = Parse(kListCommand, argc, argv, 1, args)) {
        return *status;
    }
    const std::string path = args.Operands()[0];
    std::vector<SourceBlock> blocks;
    SourceSummary summary;
    // Only the block descriptions are kept; the stored bytes are dropped, since list never decodes
    // them. Output waits until the whole source is read, because the column widths depend on every
    // row.
    if (auto status = ReadSourceBlocks(
            "list", path,
            [&](const SourceBlock& b, std::span<const uint8_t>) { blocks.push_back(b); },
            summary)) {
        return *status;
    }
    if (ReportEmpty("list", path, summary)) {
        return kExitFailed;
    }
    // Damage does not stop the listing: all blocks are printed in either format and only the exit
    // status tells of it.
    bool damaged = false;
    for (const SourceBlock& b : blocks) {
        damaged = damaged || b.problem.has_value();
    }
    if (args.Has("json")) {
        std::string out = "[";
        for (size_t i = 0; i < blocks.size(); ++i) {
            out += (i == 0 ? "\n  " : ",\n  ") + JsonBlock(blocks[i]);
        }
        out += blocks.empty() ? "]\n" : "\n]\n";
        std::fputs(out.c_str(), stdout);
        return damaged ? kExitFailed : kExitOk;
    }
    std::vector<std::vector<std::string>> rows = {
        {"#", "procedure", "file", "length", "stored", "kind"}};
    for (const SourceBlock& b : blocks) {
        rows.push_back({Str(b.number), TerminalSafe(ProcedureName(b)),
                        TerminalSafe(Shown(b.fileName)), b.length >= 0 ? Str(b.length) : "-",
                        b.stored >= 0 ? Str(b.stored) : "-", KindText(b)});
    }
    // One width for each of the six headings above. A new column also needs a change here, and in
    // the choice of right-aligned columns below if it holds a number.
    std::vector<size_t> widths(6, 0);
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            // Number, length and stored size are right-aligned. The last column gets no padding,
            // so lines don't end in blanks.
            const bool number = c == 0 || c == 3 || c == 4;
            line += c + 1 == row.size() ? row[c] : Padded(row[c], widths[c], number) + "  ";
        }
        std::printf("%s\n", line.c_str());
    }
    return damaged ? kExitFailed : kExitOk;
}

int VerifyMain(int argc, char** argv) {
    ParsedArgs args;
    if (auto status = Parse(kVerifyCommand, argc, argv, 1, args)) {
        return *status;
    }
    const std::string path = args.Operands()[0];
    const std::optional<std::string> against = args.Last("against");
    const bool compare = against.has_value();
    const bool quiet = args.Has("quiet");
    // An empty folder is refused before the source is read, as a usage error and not as a string
    // of missing files.
    if (compare && against->empty()) {
        return UsageError(kVerifyCommand, "--against needs a folder");
    }
    Tally tally;
    SourceSummary summary;
    const std::optional<int> failed = ReadSourceBlocks(
        "verify", path,
        [&](const SourceBlock& b, std::span<const uint8_t> stored) {
            // Each path through the visitor calls this once and then ends, which keeps the tally
            // in step with the number of blocks. The tally is updated even when --quiet suppresses
            // the line, so the exit status does not depend on that option.
            auto say = [&](const std::string& state, const std::string& detail) {
                tally.Add(state, state == "ok");
                if (!quiet || state != "ok") {
                    std::printf("%s: %s%s\n", TerminalSafe(Heading(b)).c_str(), state.c_str(),
                                detail.empty() ? "" : TerminalSafe(": " + detail).c_str());
                }
            };
            if (b.problem) {
                say("damaged", ProblemText(b));
                return;
            }
            // Checked with or without --against, and before the name is used to build a path: a
            // block whose name extract would refuse is not ok here either.
            if (auto unsafe = UnsafeNameReason(b.fileName)) {
                say("damaged", *unsafe);
                return;
            }
            FileComparison result;
            std::string target;
            // An IncludeBinary block carries no bytes of its own, so only the length of the named
            // file can be compared. This happens without --against too, and the folder given there
            // plays no part in it.
            if (b.kind == BlockKind::kIncludeBinary) {
                target = IncludedFile(path, b.includePath);
                result = CompareFileLength(target, b.length);
            } else {
                const DecodedBlock decoded = DecodeStoredData(b, stored);
                if (decoded.problem) {
                    say("damaged", *decoded.problem);
                    return;
                }
                // Without a folder to compare with, decoding without a problem is the whole check.
                if (!compare) {
                    say("ok", "");
                    return;
                }
                target = JoinPath(*against, ToNativePath(b.fileName));
                result = CompareWithFile(target, decoded.bytes);
            }
            switch (result.match) {
                case FileMatch::kSame:
                    say("ok", "");
                    break;
                case FileMatch::kDiffers:
                    say("differs", target + ": " + result.detail);
                    break;
                // A file that exists but can't be read is reported as missing too; the detail text
                // tells the two apart.
                case FileMatch::kMissing:
                case FileMatch::kUnreadable:
                    say("missing", target + ": " + result.detail);
                    break;
            }
        },
        summary);
    if (failed) {
        return *failed;
    }
    if (ReportEmpty("verify", path, summary)) {
        return kExitFailed;
    }
    if (!quiet) {
        // Standard output may be buffered while standard error is not. Flushing first keeps the
        // summary behind the block lines when both go to the same place.
        std::fflush(stdout);
        std::fprintf(
            stderr, "dumfr verify: %s\n",
            tally.Summary(summary.blocks, {"ok", "differs", "missing", "damaged"}).c_str());
    }
    return tally.failed ? kExitFailed : kExitOk;
}

int ExtractMain(int argc, char** argv) {
    ParsedArgs args;
    if (auto status = Parse(kExtractCommand, argc, argv, 2, args)) {
        return *status;
    }
    const std::string path = args.Operands()[0];
    const std::string folder = args.Operands()[1];
    const bool force = args.Has("force");
    const bool quiet = args.Has("quiet");
    // The folder is opened once, and every name in it is looked up, compared and replaced
    // there, never through a link: a folder or a name swapped for a link while the run goes
    // on sends nothing elsewhere. A missing folder is made for the first file that goes into
    // it, so that a source with nothing to extract leaves nothing behind.
    sys::Folder into;
    std::optional<int> folderError;
    const auto openFolder = [&](bool make) {
        // Does nothing once the folder is open or an error is recorded, so the folder is opened at
        // most once and its error printed once, however many blocks follow. With `make` false, a
        // folder that does not exist is no error: the call gives false and records nothing, and a
        // later call with true can still create it.
        if (into.handle() == sys::kNoFile && !folderError) {
            sys::Status st;
            if (!make && !sys::PathStatus(folder, st) && sys::LastError() == ENOENT) {
                return false;
            }
            if ((make && !sys::MakeFolders(folder)) || !into.Open(folder)) {
                folderError = sys::LastError();
                std::fprintf(stderr, "dumfr extract: error: cannot open the folder %s: %s\n",
                             folder.c_str(), sys::ErrorText(*folderError).c_str());
            }
        }
        return into.handle() != sys::kNoFile;
    };
    // The identity of the source is taken up front, so that a block bearing the source's own name
    // can be recognised below even when its path is spelled differently. If it can't be had, that
    // comparison is skipped.
    sys::Status sourceStatus;
    const bool sourceKnown = sys::PathStatus(path, sourceStatus);
    Tally tally;
    std::map<std::string, int> writtenBy;
    SourceSummary summary;
    const std::optional<int> failed = ReadSourceBlocks(
        "extract", path,
        [&](const SourceBlock& b, std::span<const uint8_t> stored) {
            auto say = [&](const std::string& state, const std::string& detail, bool ok) {
                tally.Add(state, ok);
                if (!quiet || !ok) {
                    std::printf("%s: %s%s\n", TerminalSafe(Heading(b)).c_str(), state.c_str(),
                                detail.empty() ? "" : TerminalSafe(": " + detail).c_str());
                }
            };
            if (b.problem) {
                say("damaged", ProblemText(b), false);
                return;
            }
            if (b.kind == BlockKind::kIncludeBinary) {
                // Passed as ok: such a block has nothing to write, so it does not fail the run,
                // and --quiet hides it.
                say("not extractable", "IncludeBinary \"" + Shown(b.includePath) + "\"", true);
                return;
            }
            if (auto unsafe = UnsafeNameReason(b.fileName)) {
                say("refused", *unsafe, false);
                return;
            }
            if (const auto it = writtenBy.find(b.fileName); it != writtenBy.end()) {
                say("refused", "block " + Str(it->second) + " has the same file name", false);
                return;
            }
            // The name is claimed before decoding. A later block with the same name is therefore
            // refused even if this one turns out damaged or its file is kept; which block supplies
            // a file never depends on how the earlier one fared.
            writtenBy[b.fileName] = b.number;
            const DecodedBlock decoded = DecodeStoredData(b, stored);
            if (decoded.problem) {
                say("damaged", *decoded.problem, false);
                return;
            }
            const std::string native = ToNativePath(b.fileName);
            if constexpr (sys::kBackslashSeparates) {
                if (const std::string why = sys::WhyNotAWindowsName(native); !why.empty()) {
                    say("refused", "Windows cannot hold this name: " + why, false);
                    return;
                }
            }
            const std::string target = JoinPath(folder, native);
            sys::Status st;
            // A folder that does not exist yet simply means the file does not exist. Any other
            // trouble with the folder sets folderError, which must be tested before `exists` is
            // trusted to mean a new file.
            const bool exists = openFolder(false) && into.LinkStatus(native, st);
            if (folderError) {
                say("failed", "cannot open the folder " + folder, false);
                return;
            }
            // Comes before the --force test further down, so that option replaces regular files
            // only, never a folder or a link.
            if (exists && st.kind != sys::Kind::kFile) {
                say("refused", target + " exists and is not a regular file", false);
                return;
            }
            if (exists && sourceKnown && st.id == sourceStatus.id) {
                say("refused", target + " is the source being read", false);
                return;
            }
            if (exists) {
                const sys::FileHandle existing = into.OpenForReading(native);
                if (existing == sys::kNoFile) {
                    say("refused", target + " exists and can't be read as a regular file", false);
                    return;
                }
                // Compared before --force is considered: a file that already holds the right bytes
                // is left untouched and counts as ok with or without the option, so a repeated run
                // succeeds. The handle is closed before the file may be replaced.
                const FileComparison same = CompareWithOpenFile(existing, decoded.bytes);
                sys::Close(existing);
                if (same.match == FileMatch::kSame) {
                    say("unchanged", target + " holds these bytes already", true);
                    return;
                }
                if (!force) {
                    say("kept", target + " exists and differs (--force replaces it)", false);
                    return;
                }
            }
            // Reached only when a file is really to be written, which is why the folder is created
            // here and not earlier.
            if (!openFolder(true)) {
                say("failed", "cannot make the folder " + folder, false);
                return;
            }
            OutputFile out;
            bool ok = out.CreateIn(into, native);
            // In pieces, so that the writer's buffer never holds a copy of a large file.
            const auto* bytes = reinterpret_cast<const char*>(decoded.bytes.data());
            // 150000 bytes go out as 65536, 65536 and 18928. An empty block skips the loop and
            // still gives an empty file. Write's outcome is not looked at here; a failure shows
            // when Close gives false.
            for (size_t at = 0; ok && at < decoded.bytes.size(); at += 65536) {
                out.Write(std::string_view(bytes + at,
                                           std::min<size_t>(65536, decoded.bytes.size() - at)));
            }
            // Close stands first so that it runs even when CreateIn failed; written the other way
            // round, && would skip it. The block counts as written only if both succeeded.
            ok = out.Close() && ok;
            if (!ok) {
                say("failed", "cannot write " + target + ": " + sys::ErrorText(out.error()), false);
                return;
            }
            say(exists ? "replaced" : "written", target, true);
        },
        summary);
    if (failed) {
        return *failed;
    }
    if (ReportEmpty("extract", path, summary)) {
        return kExitFailed;
    }
    if (!quiet) {
        std::fflush(stdout);
        std::fprintf(
            stderr, "dumfr extract: %s\n",
            tally
                .Summary(summary.blocks, {"written", "replaced", "unchanged", "kept",
                                          "not extractable", "refused", "damaged", "failed"})
                .c_str());
    }
    return tally.failed ? kExitFailed : kExitOk;
}

}  // namespace dumfr
