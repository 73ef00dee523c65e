/*
 * Cuts a generated source into lines or file blocks, joins the pieces again, and mixes in random
 * edits of the kind people make by hand. Lines drops the line ends that Unlines puts back, while
 * SplitBlocks keeps each line's own end inside its piece. AddHandEdits works through Lines and
 * Unlines and draws its choices from the caller's random engine, so an engine in the same state
 * gives the same edits.
 */
#include "reader/source_edits.h"

namespace dumfr::testing {
namespace {

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

bool IsBlockStart(std::string_view line) {
    // Both parts are needed: Extract_All(Zielpfad.s) starts the same way but has no mode
    // parameter, and is no file block. The test is case-sensitive and allows no indentation.
    return line.rfind("Procedure Extract_", 0) == 0 && line.find(", Modus.l)") != line.npos;
}

}  // namespace

std::vector<std::string> Lines(std::string_view source) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string_view::npos) {
            end = source.size();
        }
        std::string line(source.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        // After a final line end `at` equals the size and the loop stops, so no empty line is
        // added for it.
        at = end + 1;
    }
    return lines;
}

std::string Unlines(const std::vector<std::string>& lines, bool crlf) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += crlf ? "\r\n" : "\n";
    }
    return text;
}

int64_t FindLine(const std::vector<std::string>& lines, std::string_view prefix,
                 int64_t from_line) {
    // from_line must be at least 1: 0 would wrap to the largest size_t, skip the loop and give 0.
    for (size_t i = static_cast<size_t>(from_line - 1); i < lines.size(); ++i) {
        if (TrimLeft(lines[i]).rfind(prefix, 0) == 0) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return 0;
}

std::string SourceParts::Join() const {
    std::string text = head;
    for (const std::string& block : blocks) {
        text += block;
    }
    return text + tail;
}

SourceParts SplitBlocks(std::string_view source) {
    SourceParts parts;
    std::string* into = &parts.head;
    bool in_block = false;
    bool closing = false;
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        end = end == std::string_view::npos ? source.size() : end + 1;
        const std::string_view line = source.substr(at, end - at);
        at = end;
        if (!in_block && IsBlockStart(line)) {
            parts.blocks.emplace_back();
            into = &parts.blocks.back();
            in_block = true;
        }
        *into += line;
        // closing is tested before EndProcedure is looked for, so the EndProcedure line only sets
        // the flag, and the line after it, already appended above, ends the block.
        if (in_block && closing) {
            // The empty line after EndProcedure belongs to the block.
            in_block = closing = false;
            // Text after a block goes to tail, so Join gives the source back only when the blocks
            // stand directly one after another.
            into = &parts.tail;
        } else if (in_block && line.rfind("EndProcedure", 0) == 0) {
            closing = true;
        }
    }
    return parts;
}

std::string ToLf(std::string_view source) {
    std::string text;
    for (size_t i = 0; i < source.size(); ++i) {
        if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) {
            text += source[i];
        }
    }
    return text;
}

std::string AddHandEdits(std::string_view source, std::mt19937& random) {
    const bool crlf = source.find("\r\n") != std::string_view::npos;
    std::vector<std::string> out;
    for (const std::string& line : Lines(source)) {
        switch (random() % 8) {
            case 0:
                out.emplace_back("");
                break;
            case 1:
                out.emplace_back(std::string(random() % 5, ' ') + "; a note; with \"quotes\"");
                break;
            default:
                break;
        }
        std::string body(TrimLeft(line));
        const char* indents[] = {"", " ", "    ", "\t", "\t  ", "        "};
        // body has lost its old indentation, so the new one replaces it.
        std::string edited = indents[random() % 6] + body;
        // A comment after a statement; the dialog's last line has none, so that a line
        // that is only a comment stays one.
        if (!body.empty() && body.find(';') == std::string::npos && random() % 4 == 0) {
            edited += "   ; checked";
        }
        if (random() % 5 == 0) {
            edited += " \t";
        }
        out.push_back(std::move(edited));
    }
    // The last line gets a line end here even when the source had none.
    return Unlines(out, crlf);
}

}  // namespace dumfr::testing
