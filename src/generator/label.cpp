#include "generator/label.h"

#include <array>
#include <cstdint>

#include "base/path_parts.h"

namespace dumfr {
namespace {

// Every byte maps to at most two bytes: len 0 drops the byte.
struct Replacement {
    uint8_t len;
    char text[2];
};

constexpr std::array<Replacement, 256> BuildTable() {
    std::array<Replacement, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = {1, {static_cast<char>(i), 0}};
    }
    auto set = [&table](unsigned char byte, const char* text, uint8_t len) {
        table[byte] = {len, {len > 0 ? text[0] : '\0', len > 1 ? text[1] : '\0'}};
    };
    for (unsigned char c : {'.', '-', '(', ')', '[', ']', ',', ' ', '#', '+'}) {
        set(c, "_", 1);
    }
    // No Windows file name holds a colon, but names here can, and in the source a colon would
    // end the procedure's name and start a statement of its own.
    set(':', "_", 1);
    // A semicolon would end the procedure's name and turn the rest of its line into a comment.
    set(';', "_", 1);
    // A backslash belongs to the name here; in the source it would stand for a structure field.
    set('\\', "_", 1);
    set(0xDF, "ss", 2);  // sharp s
    set(0xF6, "oe", 2);  // o umlaut
    set(0xE4, "ae", 2);  // a umlaut
    set(0xFC, "ue", 2);  // u umlaut
    set(0xE9, "e", 1);   // e acute
    for (unsigned char c : {'!', '?', '&', '$', '%', '\'', '=', '~', '*', '@'}) {
        set(c, "", 0);
    }
    set(0xA7, "", 0);   // section sign
    set(0xB5, "u", 1);  // micro sign
    set(0xE8, "e", 1);  // e grave
    set(0xF1, "n", 1);  // n tilde
    set(0x80, "e", 1);  // euro sign
    set(0x83, "f", 1);  // f hook
    set(0x8A, "s", 1);  // S caron
    set(0x8E, "z", 1);  // Z caron
    set(0x9A, "s", 1);  // s caron
    set(0x9F, "y", 1);  // Y diaeresis
    set(0xE0, "a", 1);  // a grave
    return table;
}

constexpr std::array<Replacement, 256> kLabelTable = BuildTable();

}  // namespace

std::string MakeLabel(std::string_view path) {
    const std::string_view name = FilePart(path);
    std::string label;
    label.reserve(name.size() + 8);
    for (char c : name) {
        const Replacement& r = kLabelTable[static_cast<unsigned char>(c)];
        label.append(r.text, r.len);
    }
    return label;
}

}  // namespace dumfr
