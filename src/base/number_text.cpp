#include "base/number_text.h"

#include <charconv>
#include <system_error>

namespace dumfr {

std::string Str(int64_t n) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    return std::string(buffer, result.ptr);
}

std::string StrF(float x, int decimals) {
    if (decimals < 0)
        decimals = 0;
    // Fixed notation with a precision rounds the exact binary value correctly, halves to even,
    // and never looks at the locale. 3.4e38 with 3 decimals needs about 43 characters.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(x),
                                std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

int32_t ValInt32(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

}  // namespace dumfr
