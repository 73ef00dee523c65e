/*
 * Checks number formatting and parsing through tables of inputs and expected texts. Str and StrF
 * turn integers and floats into decimal text, and ValInt32 reads an int32_t from the start of a
 * text.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace dumfr {
namespace {

TEST(NumberText, Str) {
    EXPECT_EQ(Str(0), "0");
    EXPECT_EQ(Str(1234), "1234");
    EXPECT_EQ(Str(-1), "-1");
    // The smallest int64_t has no positive counterpart, so negating it before printing its digits
    // would overflow.
    EXPECT_EQ(Str(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(NumberText, StrFRoundsTheWidenedValueHalvesToEven) {
    struct Case {
        float x;
        int decimals;
        const char* text;
    };
    // 0.125 and 0.375 are exact in binary and so true ties: 12.5 hundredths go to 12, 37.5 to 38.
    const Case cases[] = {
        {0.0f, 3, "0.000"},
        {1.52f, 3, "1.520"},
        {40.0f, 2, "40.00"},
        {0.125f, 2, "0.12"},  // exact half: even neighbour
        {0.375f, 2, "0.38"},
        {2.5f, 0, "2"},
        {3.5f, 0, "4"},
        {33.333332f, 1, "33.3"},
        {66.66667f, 1, "66.7"},
        {0.001f, 3, "0.001"},  // 0.0010000000474974513 in single precision
        {-0.001f, 3, "-0.001"},
        {-1.5f, 0, "-2"},
        {1e10f, 1, "10000000000.0"},
        {0.15f, 1, "0.2"},  // 0.15000000596046448 once widened
        {0.35f, 1, "0.3"},  // 0.3499999940395355
        {0.45f, 1, "0.4"},  // 0.44999998807907104
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrF(c.x, c.decimals), c.text) << c.x;
}

TEST(NumberText, ValInt32) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading blanks, one sign and then digits count; reading stops at the first other character.
    // 9999999999 - 2 * 4294967296 = 1410065407.
    const Case cases[] = {
        {"7", 7},
        {"+7", 7},
        {"  -3", -3},
        {"\t12", 12},
        {"7abc", 7},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+", 0},
        {" 1 2", 1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        // Longer numbers keep their low 32 bits, as a 64-bit value cut to 32 bits would.
        {"9999999999", 1410065407},
        {"4294967296", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValInt32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace dumfr
