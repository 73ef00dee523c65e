// The settings reader on arbitrary bytes: whatever it makes of them, writing that record and
// reading it again gives the very same record, and the written file is the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings_file.h"

namespace {

// Every line ends in CR LF, and nothing else ends one.
bool LinesEndInCrLf(std::string_view text) {
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            return false;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const dumfr::Settings first = dumfr::ParseSettings(bytes);
    const std::string text = dumfr::FormatSettings(first);
    const dumfr::Settings second = dumfr::ParseSettings(text);
    if (!(second == first) || dumfr::FormatSettings(second) != text || !LinesEndInCrLf(text)) {
        __builtin_trap();
    }
    // 4 comment lines, 5 group lines and 12 keys.
    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    if (lines != 21) {
        __builtin_trap();
    }
    return 0;
}
