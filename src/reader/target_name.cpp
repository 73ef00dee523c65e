/*
 * Tests a name against one rule after another and gives the text for the first it breaks, or
 * nothing when it passes them all.
 */
#include "reader/target_name.h"

namespace dumfr {

std::optional<std::string> UnsafeNameReason(std::string_view name) {
    if (name.empty()) {
        return "the file name is empty";
    }
    if (name == "." || name == "..") {
        return "the file name \"" + std::string(name) + "\" names a folder";
    }
    for (char c : name) {
        if (c == '/' || c == '\\') {
            return std::string("the file name holds a \"") + c + "\" and would leave the folder";
        }
        // Also the bytes Windows-1252 leaves undefined, which stand for C1 controls.
        const auto u = static_cast<unsigned char>(c);
        // Compared unsigned, because a signed char would put letters such as 0xFC below 0x20 and
        // refuse them.
        if (u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 ||
            u == 0x9D) {
            return "the file name holds a control character";
        }
    }
    // The size test keeps name[1] in range for a one-character name.
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive) {
        return "the file name starts with a drive and would leave the folder";
    }
    return std::nullopt;
}

}  // namespace dumfr
