// Texts at the edges: the Windows-1252 codec both ways, the procedure labels made from names,
// and the number texts of the status line, the settings file and the generated source.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/text_codec.h"
#include "generator/label.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void CheckCodec(std::string_view bytes) {
    // Every Windows-1252 text has a UTF-8 form that reads back to the same bytes.
    const std::string utf8 = dumfr::Cp1252ToUtf8(bytes);
    Check(dumfr::Utf8ToCp1252(utf8) == std::string(bytes));
    Check(dumfr::Utf8ToCp1252ForDisplay(utf8) == bytes);
    // The bytes taken as UTF-8: a Windows-1252 form, when there is one, is exact.
    const std::optional<std::string> cp1252 = dumfr::Utf8ToCp1252(bytes);
    const std::string shown = dumfr::Utf8ToCp1252ForDisplay(bytes);
    Check(shown.size() <= bytes.size());
    if (cp1252) {
        Check(dumfr::Cp1252ToUtf8(*cp1252) == bytes);
        Check(shown == *cp1252);
    } else {
        Check(shown.find('?') != std::string::npos);
    }
}

// The bytes MakeLabel replaces or removes.
constexpr std::string_view kTranslated =
    ".-()[],# +!?&$%'=~*@:;\\"
    "\xDF\xF6\xE4\xFC\xE9\xA7\xB5\xE8\xF1\x80\x83\x8A\x8E\x9A\x9F\xE0";

void CheckLabel(std::string_view path) {
    const std::string label = dumfr::MakeLabel(path);
    const std::string_view name = dumfr::FilePart(path);
    Check(label.size() <= 2 * name.size());
    Check(label.find_first_of(kTranslated) == std::string::npos);
    Check(label.find('/') == std::string::npos);
    Check(dumfr::MakeLabel(name) == label);
    Check(dumfr::MakeLabel(label) == label);
    Check(std::string(dumfr::FolderPart(path)) + std::string(name) == path);
}

void CheckNumbers(std::string_view bytes) {
    int64_t n = 0;
    std::memcpy(&n, bytes.data(), std::min(bytes.size(), sizeof n));
    const std::string text = dumfr::Str(n);
    int64_t back = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    Check(ec == std::errc() && end == text.data() + text.size() && back == n);
    Check(text == "0" || (text[0] != '0' && text.rfind("-0", 0) != 0));
    const auto n32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
    const std::string rest(bytes.substr(std::min(bytes.size(), sizeof n)));
    // A number text reads back whatever follows it, as long as no digit does.
    Check(dumfr::ValInt32(dumfr::Str(n32)) == n32);
    Check(dumfr::ValInt32(" \t " + dumfr::Str(n32) + "#" + rest) == n32);
    // Reading arbitrary text: what follows the digits plays no part, a minus negates.
    Check(dumfr::ValInt32(rest) == dumfr::ValInt32(rest + "x" + text));
    std::string digits;
    for (char c : rest) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    Check(dumfr::ValInt32("-" + digits) ==
          static_cast<int32_t>(0u - static_cast<uint32_t>(dumfr::ValInt32(digits))));
    // The value itself wraps to 32 bits: the digits modulo 2^32.
    uint64_t modulo = 0;
    for (char c : digits) {
        modulo = (modulo * 10 + static_cast<uint64_t>(c - '0')) % (uint64_t{1} << 32);
    }
    Check(static_cast<uint32_t>(dumfr::ValInt32(digits)) == modulo);

    float x = 0;
    std::memcpy(&x, bytes.data(), std::min(bytes.size(), sizeof x));
    const int decimals = bytes.size() > 8 ? static_cast<unsigned char>(bytes[8]) % 10 : 1;
    const std::string fixed = dumfr::StrF(x, decimals);
    if (!std::isfinite(x)) {
        return;
    }
    // Digits, one "." followed by exactly `decimals` digits, an optional "-" in front.
    const size_t dot = fixed.find('.');
    Check(decimals == 0 ? dot == std::string::npos : dot == fixed.size() - 1 - decimals);
    for (size_t i = 0; i < fixed.size(); ++i) {
        const char c = fixed[i];
        Check((c >= '0' && c <= '9') || (c == '.' && i == dot) || (c == '-' && i == 0));
    }
    // Within half a unit of the last decimal of the value, plus what a double can tell apart.
    const double value = std::strtod(fixed.c_str(), nullptr);
    const double error = std::fabs(value - static_cast<double>(x));
    Check(error <=
          0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(static_cast<double>(x)) * 1e-15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckCodec(bytes);
    CheckLabel(bytes);
    CheckNumbers(bytes);
    return 0;
}
