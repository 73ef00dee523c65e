/*
 * Turns PureBasic source text into one visitor call per file block, line by line and without
 * holding the whole source. SourceReader and the two ReadSource functions pass bytes to an inner
 * Reader, whose Feed cuts them into lines and hands each to Line. That drives a state machine:
 * Begin opens a block, Body and DataSection collect its parts, and Finish checks it through
 * Complete and calls the visitor. Fail records a block's first problem and switches to skipping,
 * so damage in one block leaves the next one readable. Feed calls must come in source order, and
 * End must follow the last one, since it handles an unfinished line or block.
 */
#include "reader/source_reader.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "base/text_codec.h"
#include "reader/stored_data.h"

namespace dumfr {
namespace {

constexpr std::string_view kBanner = "Diese Datei wurde mit Datenumformer";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// The longest line that is read as a statement.
constexpr size_t kMostLineBytes = size_t(16) << 20;
// A source file is read in pieces of this size.
constexpr size_t kSourcePiece = size_t(1) << 20;
// A quoted piece of a line in a message is cut to this many bytes.
constexpr size_t kMostQuoted = 40;

// CR counts as blank, so the CR that a CR LF line keeps after the cut at LF goes away in Trim. LF
// is absent because Feed has already removed it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// ASCII only: a byte above 127 ends a keyword and makes a label name invalid.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Only A to Z change, whatever the locale; bytes above 127 stay as they are and must match
// exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Gives the position of the first match at or after `from`, without regard to case. Adding the
// lengths in the loop test, rather than subtracting them, keeps the unsigned arithmetic from
// wrapping when `what` is longer than `text`.
size_t FindText(std::string_view text, std::string_view what, size_t from = 0) {
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        if (SameText(text.substr(i, what.size()), what)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The statement of a line: everything before a ";" that stands outside double quotes, trimmed.
std::string_view Statement(std::string_view line) {
    // Each double quote toggles the flag, so in `x = "a;b" ; note` the first ";" is kept and the
    // second ends the statement. A quote left open makes the rest of the line part of the
    // statement.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ';' && !quoted) {
            return Trim(line.substr(0, i));
        }
    }
    return Trim(line);
}

// The keyword `word` at the start of a statement (not followed by a letter, digit or "_");
// `rest` gets what follows it, trimmed.
bool Keyword(std::string_view statement, std::string_view word, std::string_view* rest = nullptr) {
    // The check of the next character keeps "ProcedureReturn" from counting as "Procedure", while
    // "Procedure.l" does count because "." is no word character.
    if (!StartsWithText(statement, word) ||
        (statement.size() > word.size() && IsWordChar(statement[word.size()]))) {
        return false;
    }
    if (rest != nullptr) {
        *rest = Trim(statement.substr(word.size()));
    }
    return true;
}

// "NAME:" alone gives NAME.
std::optional<std::string_view> LabelName(std::string_view statement) {
    // Needs at least one character before the colon, so ":" alone is no label.
    if (statement.size() < 2 || statement.back() != ':') {
        return std::nullopt;
    }
    const std::string_view name = statement.substr(0, statement.size() - 1);
    for (char c : name) {
        if (!IsWordChar(c)) {
            return std::nullopt;
        }
    }
    return name;
}

// The label `prefix` + id; gives the id.
std::optional<std::string_view> PrefixedLabel(std::string_view statement, std::string_view prefix) {
    // "Start12:" with the prefix "Start" gives "12". "Start:" gives nothing, so an id returned
    // from here is never empty; the checks in Complete build on that. The result is a view into
    // the statement, and a caller that keeps it past the line must copy it.
    const auto name = LabelName(statement);
    if (!name || !StartsWithText(*name, prefix) || name->size() == prefix.size()) {
        return std::nullopt;
    }
    return name->substr(prefix.size());
}

// The text between the first pair of double quotes from `from` on.
std::optional<std::string_view> QuotedText(std::string_view s, size_t from = 0) {
    const size_t open = s.find('"', from);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t close = s.find('"', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return s.substr(open + 1, close - open - 1);
}

// Makes source text fit for a message. The limit counts source bytes before the conversion, so the
// UTF-8 result can be longer than 40 bytes.
std::string Quote(std::string_view text) {
    std::string shown(text.substr(0, kMostQuoted));
    if (text.size() > kMostQuoted) {
        shown += "...";
    }
    // Appended, not "\"" + temporary: GCC 12 warns falsely about that in Release (-Wrestrict).
    std::string quoted = "\"";
    quoted.append(Cp1252ToUtf8(shown)).push_back('"');
    return quoted;
}

// Tells whether some procedure begins here, a file block or not. Line uses it to notice that the
// running block has lost its EndProcedure.
bool IsProcedureStart(std::string_view statement) {
    for (std::string_view word : {"Procedure", "ProcedureC", "ProcedureDLL", "ProcedureCDLL"}) {
        if (Keyword(statement, word)) {
            return true;
        }
        // A return type: "Procedure.l".
        if (StartsWithText(statement, word) && statement.size() > word.size() &&
            statement[word.size()] == '.') {
            return true;
        }
    }
    return false;
}

// A file block begins with "Procedure Extract_LABEL(a, b)". The label is taken from the line
// as it stands, since a label may hold a ";".
std::optional<std::string> BlockStart(std::string_view line) {
    std::string_view s = Trim(line);
    // `s` is both input and output here; that works because Keyword takes the statement by value
    // and writes `rest` last. After a "Procedure.l" the rest begins with ".l", so the test for
    // "Extract_" turns it down: only a procedure without a return type opens a block.
    if (!Keyword(s, "Procedure", &s)) {
        return std::nullopt;
    }
    if (!StartsWithText(s, "Extract_")) {
        return std::nullopt;
    }
    // 8 is the length of "Extract_".
    s.remove_prefix(8);
    const size_t open = s.find('(');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t close = s.find(')', open);
    // The text from "(" up to, but not including, ")", or to the line's end when ")" is missing.
    // For "Extract_a.txt(x, y)" it is "(x, y", whose comma marks a file block, and the label
    // becomes "a.txt".
    const std::string_view parameters =
        s.substr(open, close == std::string_view::npos ? std::string_view::npos : close - open);
    // Extract_All takes the target folder only; a file's procedure takes it and the mode.
    if (parameters.find(',') == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(Trim(s.substr(0, open)));
}

enum class ValueResult { kOk, kMissing, kNotANumber, kOutOfRange };

// A signed decimal 32-bit value.
ValueResult ParseValue(std::string_view item, int32_t& value) {
    // Accepts an optional "-" and decimal digits; "+5", "$FF" and "1 2" are not numbers. `value`
    // is written only on kOk.
    item = Trim(item);
    if (item.empty()) {
        return ValueResult::kMissing;
    }
    const bool negative = item.front() == '-';
    if (negative) {
        item.remove_prefix(1);
    }
    if (item.empty()) {
        return ValueResult::kNotANumber;
    }
    int64_t n = 0;
    for (char c : item) {
        if (c < '0' || c > '9') {
            return ValueResult::kNotANumber;
        }
        // Digits stop being added once n is above 2147483648, so n stays at or below 21474836489
        // and cannot overflow 64 bits however long the item is. The loop still runs to the end, so
        // a stray letter after too many digits is reported as not a number rather than as out of
        // range.
        if (n <= 2147483648LL) {
            n = n * 10 + (c - '0');
        }
    }
    // The sign is applied before the range test because the two limits differ: 2147483648 is out
    // of range, -2147483648 is accepted.
    if (negative) {
        n = -n;
    }
    if (n < -2147483648LL || n > 2147483647LL) {
        return ValueResult::kOutOfRange;
    }
    value = static_cast<int32_t>(n);
    return ValueResult::kOk;
}

std::string ValueProblem(ValueResult result, std::string_view item) {
    switch (result) {
        case ValueResult::kMissing:
            return "a Data.l value is missing";
        case ValueResult::kNotANumber:
            return Quote(Trim(item)) + " is not a Data.l value";
        case ValueResult::kOutOfRange:
            return "Data.l value out of range";
        case ValueResult::kOk:
            break;
    }
    return {};
}

// Reads one file block after another, line by line as the source comes. A block's first
// problem is kept; the rest of the block up to its EndProcedure is then passed over.
class Reader {
  public:
    explicit Reader(BlockVisitor visit) : visit_(std::move(visit)) {}

    // Lines are taken where they stand in the piece; only a line that a piece's end cuts is
    // copied, and of one longer than kMostLineBytes nothing is kept.
    void Feed(std::string_view piece) {
        // Example: the pieces "Data.l 1," and "2\nData.b 0\n" hold back "Data.l 1,", join it with
        // "2" and take "Data.l 1,2"; "Data.b 0" is then taken straight from the second piece. The
        // direct way is open only when nothing is held, otherwise the start of the line would be
        // lost.
        while (!piece.empty()) {
            const size_t end = piece.find('\n');
            if (end == std::string_view::npos) {
                Hold(piece);
                return;
            }
            if (pending_.empty() && !overlong_) {
                Take(piece.substr(0, end));
            } else {
                Hold(piece.substr(0, end));
                TakeHeld();
            }
            piece.remove_prefix(end + 1);
        }
    }

    SourceSummary End() {
        // A last line without LF is still held and has to be taken before the state is judged: it
        // may be the EndProcedure that closes the block.
        if (!pending_.empty() || overlong_) {
            TakeHeld();
        }
        // The block is still open, so it is reported here as damaged; without this call the
        // visitor would not hear of it. An earlier problem takes precedence over the missing end.
        if (state_ != State::kOutside) {
            if (!block_.problem) {
                Fail(0, state_ == State::kDataSection ? "the source ends inside its DataSection"
                                                      : "the source ends before its EndProcedure");
            }
            Finish();
        }
        SourceSummary summary;
        summary.banner = banner_;
        summary.blocks = number_;
        return summary;
    }

  private:
    // kAfterData and kSkipping both wait for EndProcedure or a new procedure; they differ in that
    // a block in kSkipping already has its problem set.
    enum class State { kOutside, kBody, kDataSection, kAfterData, kSkipping };
    // What the next statement in the DataSection has to be. The values follow one another in this
    // order, and only kData accepts more than one statement before it moves on.
    enum class Expect { kStart, kLength, kFlag, kFile, kData, kEndDataSection };

    void Hold(std::string_view part) {
        if (overlong_) {
            return;
        }
        // A line of exactly kMostLineBytes still passes, the same limit as in Take, so the result
        // does not depend on where the pieces were cut.
        if (pending_.size() + part.size() > kMostLineBytes) {
            overlong_ = true;
            // Swapping with an empty string gives the memory back; clear() would usually keep the
            // capacity of up to 16 MiB.
            std::string().swap(pending_);
            return;
        }
        pending_.append(part);
    }

    void TakeHeld() {
        if (overlong_) {
            Overlong();
        } else {
            Take(pending_);
        }
        // Only now may the held text go: Take works on a view into it. Both fields must be reset,
        // or the next line would be joined to this one or dropped as too long.
        pending_.clear();
        overlong_ = false;
    }

    void Take(std::string_view line) {
        if (line.size() > kMostLineBytes) {
            Overlong();
            return;
        }
        // Counted here and in Overlong, once per line, so that line numbers in messages stay right
        // after an overlong line too.
        ++line_;
        if (line_ == 1 && line.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
            utf8_ = true;
            line.remove_prefix(kUtf8Mark.size());
        }
        if (!banner_ && line.find(kBanner) != std::string_view::npos) {
            banner_ = true;
        }
        Line(line);
    }

    // No statement of a file block is that long; outside the blocks (and after a block's
    // data) such a line is passed over as any other text is.
    void Overlong() {
        ++line_;
        if (state_ == State::kBody || state_ == State::kDataSection) {
            Fail(line_, "the line is longer than " + Str(kMostLineBytes >> 20) + " MiB");
        }
    }

    void Line(std::string_view line) {
        if (state_ != State::kOutside) {
            const std::string_view s = Statement(line);
            // A new procedure inside a block means that its EndProcedure is missing. The old block
            // is finished with that problem, and the same line then goes on to BlockStart below,
            // so a file block that starts here is not lost.
            if (IsProcedureStart(s) || BlockStart(line)) {
                if (!block_.problem) {
                    Fail(0, "no EndProcedure before line " + Str(line_));
                }
                Finish();
            } else {
                InBlock(s);
                return;
            }
        }
        if (auto label = BlockStart(line)) {
            Begin(std::move(*label));
        }
    }

    // Resets everything that belongs to a single block; a new per-block field has to be reset here
    // as well, or it carries over from the block before. The counters for lines and blocks, the
    // banner and the UTF-8 flag belong to the source and stay.
    void Begin(std::string label) {
        block_ = SourceBlock{};
        block_.number = ++number_;
        block_.line = line_;
        block_.label = std::move(label);
        values_.clear();
        nameLine_ = 0;
        restoreLine_ = fileRefLine_ = 0;
        restoreId_.clear();
        fileRefId_.clear();
        startId_.clear();
        flag_ = -1;
        dataLines_ = 0;
        include_ = false;
        expect_ = Expect::kStart;
        state_ = State::kBody;
    }

    void InBlock(std::string_view s) {
        if (s.empty()) {
            return;
        }
        switch (state_) {
            case State::kBody:
                Body(s);
                break;
            case State::kDataSection:
                DataSection(s);
                break;
            case State::kAfterData:
            case State::kSkipping:
                if (Keyword(s, "EndProcedure")) {
                    Finish();
                }
                break;
            case State::kOutside:
                break;
        }
    }

    void Body(std::string_view s) {
        std::string_view rest;
        if (Keyword(s, "EndProcedure")) {
            Fail(0, "the procedure has no DataSection");
            Finish();
        } else if (Keyword(s, "DataSection")) {
            state_ = State::kDataSection;
        } else if (Keyword(s, "Restore", &rest)) {
            // "Restore start12" gives "12". Any other target leaves the id empty, which equals no
            // Start label's id, so Complete reports it. The comparison has to wait because the
            // Start label comes later, in the DataSection.
            restoreId_ = StartsWithText(rest, "start") ? std::string(rest.substr(5)) : "";
            restoreLine_ = line_;
        } else if (Keyword(s, "StartBuffer.l") || Keyword(s, "StartBuffer")) {
            const size_t at = FindText(s, "?File");
            if (at != std::string_view::npos) {
                // 5 is the length of "?File": "StartBuffer.l = ?File12" gives "12". A StartBuffer
                // line without "?File" is ignored.
                fileRefId_ = std::string(Trim(s.substr(at + 5)));
                fileRefLine_ = line_;
            }
        } else {
            FileNameIn(s);
        }
    }

    // The file's name stands in "CreateFile(0, Zielpfad.s+"NAME")" and in the FileExists or
    // FileSize test before it; all of them must agree.
    void FileNameIn(std::string_view s) {
        for (std::string_view call : {"CreateFile(", "FileExists(", "FileSize("}) {
            const size_t at = FindText(s, call);
            if (at == std::string_view::npos) {
                continue;
            }
            const size_t target = FindText(s, "Zielpfad", at);
            const size_t quote = s.find('"', at);
            // "Zielpfad" must come before the first quote after the call; a call on some other
            // path says nothing about the block's name and is passed over.
            if (target == std::string_view::npos || quote == std::string_view::npos ||
                target > quote) {
                continue;
            }
            const auto name = QuotedText(s, at);
            if (!name) {
                continue;
            }
            // The first name found is kept and later ones are compared with it byte by byte, case
            // included, unlike labels. Both sides are still as the source holds them, since the
            // conversion comes only in Complete.
            if (nameLine_ == 0) {
                block_.fileName = std::string(*name);
                nameLine_ = line_;
            } else if (*name != block_.fileName) {
                Fail(line_, "the file name " + Quote(*name) + " differs from " +
                                Quote(block_.fileName) + " in line " + Str(nameLine_));
            }
            return;
        }
    }

    void DataSection(std::string_view s) {
        if (Keyword(s, "EndProcedure")) {
            // Fail leaves the state at kSkipping, which waits for an EndProcedure. This line is
            // that EndProcedure, so Finish must follow at once, or the next block's lines would be
            // skipped too.
            Fail(line_, expect_ == Expect::kEndDataSection
                            ? "EndDataSection is missing before EndProcedure"
                            : "the DataSection ends before its Ende label");
            Finish();
            return;
        }
        if (Keyword(s, "EndDataSection")) {
            if (expect_ == Expect::kEndDataSection) {
                state_ = State::kAfterData;
            } else {
                Fail(line_, "the DataSection ends before its Ende label");
            }
            return;
        }
        std::string_view rest;
        switch (expect_) {
            case Expect::kStart:
                if (auto id = PrefixedLabel(s, "Start")) {
                    startId_ = std::string(*id);
                    expect_ = Expect::kLength;
                } else {
                    Fail(line_, "the DataSection does not begin with a Start label");
                }
                return;
            case Expect::kLength:
                if (!Keyword(s, "Data.l", &rest)) {
                    Fail(line_,
                         "the length line \"Data.l LENGTH\" is missing after the Start label");
                } else if (rest.find(',') != std::string_view::npos) {
                    // A comma is looked for before parsing, so "Data.l 5, 6" gets a message of its
                    // own instead of "not a Data.l value".
                    Fail(line_, "the length line holds more than one value");
                } else {
                    int32_t length = 0;
                    const ValueResult r = ParseValue(rest, length);
                    if (r != ValueResult::kOk) {
                        Fail(line_, ValueProblem(r, rest));
                    } else if (length < 0) {
                        Fail(line_, "the length " + Str(length) + " is negative");
                    } else {
                        block_.length = length;
                        expect_ = Expect::kFlag;
                    }
                }
                return;
            case Expect::kFlag:
                if (!Keyword(s, "Data.b", &rest)) {
                    // The text itself is compared, not a parsed number: "01" is turned down.
                    Fail(line_, "the flag line \"Data.b 0\" or \"Data.b 1\" is missing");
                } else if (rest != "0" && rest != "1") {
                    Fail(line_, "the packed flag must be 0 or 1, not " + Quote(rest));
                } else {
                    flag_ = rest == "1" ? 1 : 0;
                    expect_ = Expect::kFile;
                }
                return;
            case Expect::kFile:
                // The id must be the one from the Start label, without regard to case: after
                // "Start12:" only "File12:" is accepted.
                if (auto id = PrefixedLabel(s, "File"); id && SameText(*id, startId_)) {
                    expect_ = Expect::kData;
                } else {
                    Fail(line_, "the label \"File" + Cp1252ToUtf8(startId_) +
                                    ":\" is missing after the flag line");
                }
                return;
            case Expect::kData:
                Data(s);
                return;
            case Expect::kEndDataSection:
                Fail(line_, Quote(s) + " stands between the Ende label and EndDataSection");
                return;
        }
    }

    void Data(std::string_view s) {
        std::string_view rest;
        if (auto id = PrefixedLabel(s, "Ende")) {
            if (!SameText(*id, startId_)) {
                Fail(line_, "the label " + Quote(s) + " does not match \"Start" +
                                Cp1252ToUtf8(startId_) + ":\"");
                return;
            }
            // The id has matched, so the data is closed. An Ende label straight after the File
            // label is accepted here; whether the bytes fit the length is for CheckStoredData to
            // tell.
            expect_ = Expect::kEndDataSection;
        } else if (Keyword(s, "Data.l", &rest) && !include_) {
            ++dataLines_;
            DataValues(rest);
        } else if (Keyword(s, "IncludeBinary", &rest) && !include_ && dataLines_ == 0) {
            const auto path = QuotedText(rest);
            // The quote must be the first character after the keyword. `path` is tested first, and
            // a found path means `rest` is not empty, which front() requires.
            if (!path || rest.front() != '"') {
                Fail(line_, "the IncludeBinary line names no file in double quotes");
                return;
            }
            block_.includePath = std::string(*path);
            include_ = true;
        } else {
            Fail(line_, Quote(s) + " stands between the File and Ende labels");
        }
    }

    // Appends four bytes per value. An empty item is an error, so "Data.l" alone, "1,,2" and
    // "1,2," all fail with a missing value. Values before the bad one stay in values_, but the
    // block then has a problem and its bytes are not handed out.
    void DataValues(std::string_view rest) {
        size_t at = 0;
        for (;;) {
            const size_t comma = rest.find(',', at);
            const std::string_view item = rest.substr(
                at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
            int32_t value = 0;
            const ValueResult r = ParseValue(item, value);
            if (r != ValueResult::kOk) {
                Fail(line_, ValueProblem(r, item));
                return;
            }
            // The conversion to unsigned keeps the bit pattern, and the shifts put the lowest byte
            // first on a machine of either byte order: 67305985 (0x04030201) gives 01 02 03 04,
            // and -2 gives FE FF FF FF.
            const auto u = static_cast<uint32_t>(value);
            values_.push_back(static_cast<uint8_t>(u));
            values_.push_back(static_cast<uint8_t>(u >> 8));
            values_.push_back(static_cast<uint8_t>(u >> 16));
            values_.push_back(static_cast<uint8_t>(u >> 24));
            if (comma == std::string_view::npos) {
                return;
            }
            at = comma + 1;
        }
    }

    void Fail(int64_t line, std::string text) {
        if (!block_.problem) {
            block_.problem = BlockProblem{line, std::move(text)};
        }
        state_ = State::kSkipping;
    }

    // Texts of a source that an editor has turned into UTF-8 go back to Windows-1252.
    bool FromUtf8(std::string& text) {
        if (!utf8_) {
            return true;
        }
        // The result is empty when the text has no Windows-1252 form; `text` is then left as it
        // was.
        auto cp1252 = Utf8ToCp1252(text);
        if (!cp1252) {
            return false;
        }
        text = std::move(*cp1252);
        return true;
    }

    // The checks that need the whole block. They run in a fixed order and stop at the first
    // problem, and the comparison of ids comes before the data so that a block with wrong
    // references is reported as such.
    void Complete() {
        if (block_.problem) {
            return;
        }
        if (nameLine_ == 0) {
            block_.problem = BlockProblem{0, "no CreateFile line names its file"};
            return;
        }
        if (restoreLine_ != 0 && !SameText(restoreId_, startId_)) {
            block_.problem = BlockProblem{restoreLine_, "Restore does not name the label \"Start" +
                                                            Cp1252ToUtf8(startId_) + ":\""};
            return;
        }
        if (fileRefLine_ != 0 && !SameText(fileRefId_, startId_)) {
            block_.problem = BlockProblem{fileRefLine_, "StartBuffer does not point at \"File" +
                                                            Cp1252ToUtf8(startId_) + ":\""};
            return;
        }
        // The result is not looked at: a label that cannot be converted stays as it is and does
        // not damage the block, while a file name or include path does.
        FromUtf8(block_.label);
        if (!FromUtf8(block_.fileName) || !FromUtf8(block_.includePath)) {
            block_.problem = BlockProblem{
                nameLine_, "a name is not UTF-8 or holds a character Windows-1252 lacks"};
            return;
        }
        if (include_) {
            if (flag_ != 0) {
                block_.problem =
                    BlockProblem{0, "an IncludeBinary block must have the packed flag 0"};
                return;
            }
            // The bytes are in another file, so there is nothing to check here, and block_.stored
            // stays -1.
            return;
        }
        // The values fill whole groups of four bytes, so values_ can hold more than the stream;
        // `stored` tells how many of its bytes count.
        StoredCheck check = CheckStoredData(block_.kind, block_.length, values_);
        if (check.problem) {
            block_.problem = BlockProblem{0, std::move(*check.problem)};
            return;
        }
        block_.stored = check.stored;
    }

    void Finish() {
        // The kind must be set before Complete, which passes it to CheckStoredData. A block
        // damaged after its flag line gets a kind as well; one damaged earlier stays kUnknown.
        if (flag_ >= 0) {
            block_.kind = include_ ? BlockKind::kIncludeBinary
                                   : (flag_ == 1 ? BlockKind::kPacked : BlockKind::kStored);
        }
        Complete();
        std::span<const uint8_t> stored;
        if (!block_.problem && block_.stored > 0) {
            // The span points into values_, which the next Begin clears; a visitor that needs the
            // bytes longer has to copy them. first() requires that `stored` is not above the size
            // of values_.
            stored = std::span<const uint8_t>(values_).first(static_cast<size_t>(block_.stored));
        }
        visit_(block_, stored);
        state_ = State::kOutside;
    }

    BlockVisitor visit_;
    std::string pending_;  // the start of a line that a piece's end cut
    bool overlong_ = false;
    bool banner_ = false;
    bool utf8_ = false;
    int64_t line_ = 0;
    int number_ = 0;
    State state_ = State::kOutside;
    Expect expect_ = Expect::kStart;

    SourceBlock block_;
    std::vector<uint8_t> values_;
    // Lines count from 1, so 0 in this and the next two fields means that no such line was seen.
    int64_t nameLine_ = 0;
    int64_t restoreLine_ = 0;
    int64_t fileRefLine_ = 0;
    std::string restoreId_;
    std::string fileRefId_;
    std::string startId_;
    // -1 until the flag line has been read, then 0 or 1.
    int flag_ = -1;
    int64_t dataLines_ = 0;
    bool include_ = false;
};

}  // namespace

// A positive line number is preferred; otherwise the block's number tells where to look. Without a
// problem the text is empty.
std::string DescribeProblem(const SourceBlock& block) {
    if (!block.problem) {
        return {};
    }
    if (block.problem->line > 0) {
        return "line " + Str(block.problem->line) + ": " + block.problem->text;
    }
    return "block " + Str(block.number) + ": " + block.problem->text;
}

// Deriving from Reader lets the header name only an incomplete State while Reader stays local to
// the unnamed namespace.
struct SourceReader::State : Reader {
    using Reader::Reader;
};

SourceReader::SourceReader(BlockVisitor visit)
    : state_(std::make_unique<State>(std::move(visit))) {}

// Defaulted here and not in the header because unique_ptr can delete State only where its
// definition is known.
SourceReader::~SourceReader() = default;

void SourceReader::Feed(std::string_view piece) {
    state_->Feed(piece);
}

SourceSummary SourceReader::End() {
    return state_->End();
}

SourceSummary ReadSource(std::string_view text, const BlockVisitor& visit) {
    SourceReader reader(visit);
    reader.Feed(text);
    return reader.End();
}

SourceSummary ReadSourceFile(const std::string& nativePath, const BlockVisitor& visit,
                             ReadResult& read) {
    // The reader gets its own copy of `visit`, so the caller's function object is not changed.
    SourceReader reader(visit);
    read =
        ReadInPieces(nativePath, kSourcePiece, [&](std::string_view piece) { reader.Feed(piece); });
    // End is left out on purpose of the contract in the header: it would report the block that the
    // failure cut as damaged. The summary is therefore all defaults, even when blocks have been
    // visited, and the caller must look at `read` first.
    if (!read) {
        return SourceSummary{};
    }
    return reader.End();
}

}  // namespace dumfr
