/*
 * Turns INI-style text into Settings and back, with kKeys tying group and key names to members.
 * Parsing splits the text into lines, then searches them afresh for each row of the table, so the
 * order of groups in the file does not matter and unknown keys are ignored. A key that is not
 * found keeps the default from Settings. Formatting walks the same table, so a new row is both
 * read and saved.
 */
#include "app/settings_file.h"

#include <vector>

#include "base/file_system.h"
#include "base/number_text.h"
#include "base/text_codec.h"

namespace dumfr {
namespace {

// The names the program looks up, Windows-1252.
constexpr char kGroupWindow[] = "Window";
constexpr char kGroupOptions[] = "Einstellungen";
constexpr char kGroupVersion[] = "PB-Version";
// The escape ends before the g because that is no hex digit; a letter from a to f there would be
// read as part of it.
constexpr char kGroupInsert[] = "Dateien einf\xFCgen";
constexpr char kGroupPackLevel[] = "Packrate";

struct Key {
    const char* group;
    const char* name;
    int32_t Settings::*field;
};

// In file order, which is also the order of reading.
constexpr Key kKeys[] = {
    {kGroupWindow, "WindowX", &Settings::WindowX},
    {kGroupWindow, "WindowY", &Settings::WindowY},
    {kGroupOptions, "CheckBox 1", &Settings::ExtractAll},
    {kGroupOptions, "CheckBox 2", &Settings::DeleteAll},
    {kGroupOptions, "CheckBox 3", &Settings::ExtractDialog},
    {kGroupOptions, "CheckBox 4", &Settings::Subfolders},
    {kGroupOptions, "CheckBox 5", &Settings::Compress},
    {kGroupVersion, "Version 3.9x", &Settings::Dialect39},
    {kGroupVersion, "Version 4.00", &Settings::Dialect400},
    {kGroupInsert, "Datasection", &Settings::InsertDataSection},
    {kGroupInsert, "IncludeFile", &Settings::InsertIncludeBinary},
    {kGroupPackLevel, "Packrate", &Settings::PackLevel},
};

enum class LineKind { Group, Key };

// The views point into the text given to ParseLines, which must outlive the lines.
struct Line {
    LineKind kind;
    std::string_view name;   // group name or key
    std::string_view value;  // key lines only
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Bytes above 127 stay as they are, so an umlaut has to match byte for byte.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// Comment lines and empty lines are left out; they take part in no lookup.
std::vector<Line> ParseLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first]))
            ++first;
        line.remove_prefix(first);
        // A line of blanks alone passes this test and becomes a key line with an empty name, which
        // matches no row of kKeys.
        if (line.empty() && first == 0)
            continue;  // between two line-end characters
        if (!line.empty() && line.front() == ';')
            continue;
        if (!line.empty() && line.front() == '[') {
            std::string_view name = line.substr(1);
            // Without a closing bracket, find gives npos and the rest of the line is the name.
            name = name.substr(0, name.find(']'));
            lines.push_back({LineKind::Group, name, {}});
            continue;
        }
        size_t equals = line.find('=');
        // "WindowX = 120" gives the key "WindowX" and the value "120". Without an equals sign the
        // whole line is the key and the value stays empty.
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && IsBlank(key.back()))
            key.remove_suffix(1);
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = line.substr(equals + 1);
            while (!value.empty() && IsBlank(value.front()))
                value.remove_prefix(1);
        }
        lines.push_back({LineKind::Key, key, value});
    }
    return lines;
}

}  // namespace

Settings ParseSettings(std::string_view bytes) {
    Settings settings;
    bool utf8 = false;
    // The byte order mark must go, or it would hide a bracket at the start of the first line. It
    // also marks the names in the file as UTF-8, so the table's names are converted before
    // comparing.
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        utf8 = true;
    }
    const std::vector<Line> lines = ParseLines(bytes);
    const auto wanted = [utf8](const char* name) {
        return utf8 ? Cp1252ToUtf8(name) : std::string(name);
    };
    for (const Key& key : kKeys) {
        const std::string group = wanted(key.group);
        const std::string name = wanted(key.name);
        size_t i = 0;
        while (i < lines.size() && !(lines[i].kind == LineKind::Group &&
                                     EqualsIgnoringAsciiCase(lines[i].name, group))) {
            ++i;
        }
        // Steps past the group line and stops at the next one, so a second group of the same name
        // is not searched. If no group matched, i is already at the end and the loop does not run.
        for (++i; i < lines.size() && lines[i].kind == LineKind::Key; ++i) {
            if (EqualsIgnoringAsciiCase(lines[i].name, name)) {
                settings.*key.field = ValInt32(lines[i].value);
                // The first of several equal keys wins.
                break;
            }
        }
    }
    return settings;
}

Settings LoadSettings(const std::string& fileName) {
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes))
        return Settings{};
    return ParseSettings(bytes);
}

std::string FormatSettings(const Settings& settings) {
    std::string text =
        "; Datenumformer v1.2\r\n"
        "; \r\n"
        "; Einstellungen:\r\n"
        "; \r\n";
    const char* group = nullptr;
    for (const Key& key : kKeys) {
        // Comparing pointers works because rows of one group share a constant. Those rows must
        // stay adjacent: a group split in two would get two headers, and reading would find just
        // the first.
        if (group != key.group) {
            group = key.group;
            text += std::string("[") + group + "]\r\n";
        }
        text += std::string(key.name) + " = " + Str(settings.*key.field) + "\r\n";
    }
    return text;
}

bool SaveSettings(const Settings& settings, const std::string& fileName) {
    return WriteFileAtomically(fileName, FormatSettings(settings));
}

}  // namespace dumfr
