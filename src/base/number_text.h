#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dumfr {

// Plain decimal text: "-" before negative numbers, no leading zeros, "0" for zero.
std::string Str(int64_t n);

// The single-precision value widened to double and written with exactly `decimals` decimals,
// "." as decimal point (never the locale's), no grouping, correctly rounded with halves to even.
std::string StrF(float x, int decimals);

// A decimal integer at the start of a text: leading blanks and tabs skipped, an optional sign,
// then digits up to the first other character; no digits give 0. Wraps to 32 bits like the
// signed 32-bit values the program stores.
int32_t ValInt32(std::string_view text);

}  // namespace dumfr
