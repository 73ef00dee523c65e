#include "generator/label.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <unordered_set>

#include "generator/generator_state.h"

namespace dumfr {
namespace {

struct LabelCase {
    const char* path;  // Windows-1252 bytes
    const char* label;
};

class MakeLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(MakeLabelTest, TranslatesTheFileNamePart) {
    EXPECT_EQ(MakeLabel(GetParam().path), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MakeLabelTest,
    ::testing::Values(
        LabelCase{"Mein Bild (2).png", "Mein_Bild__2__png"},
        LabelCase{"Gr\xF6\xDF"
                  "e-\xDC"
                  "bersicht.txt",
                  "Groesse_\xDC"
                  "bersicht_txt"},
        LabelCase{"a&b!.dat", "ab_dat"},
#if defined(_WIN32)
        // A backslash separates folders on Windows.
        LabelCase{"C:\\Daten\\setup.exe", "setup_exe"}, LabelCase{"/home/user/x\\y.txt", "y_txt"},
        LabelCase{"/home/user/trail\\", ""}, LabelCase{"/home/user/a.b/x-y.z", "x_y_z"},
        LabelCase{"C:\\a.b\\x-y.z", "x_y_z"},
#else
        // A backslash is part of the file name, and no identifier can hold it.
        LabelCase{"C:\\Daten\\setup.exe", "C__Daten_setup_exe"},
        LabelCase{"/home/user/x\\y.txt", "x_y_txt"}, LabelCase{"/home/user/trail\\", "trail_"},
        LabelCase{"/home/user/a.b/x-y.z", "x_y_z"}, LabelCase{"C:\\a.b\\x-y.z", "C__a_b_x_y_z"},
#endif
        LabelCase{"!!!", ""}, LabelCase{"README", "README"}, LabelCase{"a-b.txt", "a_b_txt"},
        LabelCase{"a b.txt", "a_b_txt"}, LabelCase{".-()[],# +", "__________"},
        LabelCase{"\xDF\xF6\xE4\xFC\xE9", "ssoeaeuee"}, LabelCase{"!?&\xA7$%'=~*@", ""},
        LabelCase{"\xB5\xE8\xF1\x80\x83\x8A\x8E\x9A\x9F\xE0", "uenefszsya"},
        // Upper-case forms and characters outside the table pass through.
        LabelCase{"\xC4\xD6\xDC\xC9\xE7\x9E\xFF{}^`_9", "\xC4\xD6\xDC\xC9\xE7\x9E\xFF{}^`_9"},
        LabelCase{"a:End.txt", "a_End_txt"}, LabelCase{"semi;colon.txt", "semi_colon_txt"},
        LabelCase{"", ""}),
    // The case's number and the label it must give, in letters and digits: "07_a_b_txt".
    [](const ::testing::TestParamInfo<LabelCase>& info) {
        std::string name = (info.index < 10 ? "0" : "") + std::to_string(info.index) + "_";
        for (const char* c = info.param.label; *c != '\0'; ++c) {
            const unsigned char u = static_cast<unsigned char>(*c);
            name += (u < 0x80 && std::isalnum(u) != 0) || u == '_' ? *c : 'X';
        }
        return name;
    });

TEST(MakeLabel, KeepsEveryByteOutsideTheTable) {
    // Has to list each byte MakeLabel replaces or drops; one left out fails the loop below.
    const std::string table = std::string(".-()[],# +!?&$%'=~*@:;\\") +
                              "\xDF\xF6\xE4\xFC\xE9\xA7\xB5\xE8\xF1\x80\x83\x8A\x8E\x9A\x9F\xE0";
    for (int b = 1; b < 256; ++b) {
        // Where char is signed, byte 223 becomes -33 here, the same value "\xDF" has in the table,
        // so find still matches it.
        const char c = static_cast<char>(b);
        if (c == '/' || table.find(c) != std::string::npos) {
            continue;
        }
        EXPECT_EQ(MakeLabel(std::string(1, c)), std::string(1, c)) << "byte " << b;
    }
}

}  // namespace
}  // namespace dumfr

namespace dumfr {
namespace {

// A label that repeats an earlier one, compared as PureBasic compares names (without regard to
// case), gets the first free "_N"; a label made so is taken like any other.
TEST(UniqueLabel, RepeatsGetTheFirstFreeNumber) {
    std::unordered_set<std::string> used;
    const std::pair<const char*, const char*> cases[] = {
        {"a_b_txt", "a_b_txt"},
        {"a_b_txt", "a_b_txt_2"},
        {"A_B_TXT", "A_B_TXT_3"},
        {"a_b_txt_2", "a_b_txt_2_2"},
        {"other", "other"},
        {"", ""},
        {"", "_2"},
        {"\xC4rger", "\xC4rger"},
        {"\xE4rger", "\xE4rger"},
    };
    for (const auto& [plain, unique] : cases) {
        EXPECT_EQ(UniqueLabel(plain, used), unique) << plain;
    }
}

// A block id is drawn again only when the run has it already; otherwise the draws are the
// generator's own, so that sources without a repeat stay as they were.
TEST(DrawUnusedBlockId, DrawsAgainOnlyForARepeat) {
    RandomGenerator reference(1234);
    const int32_t first = DrawBlockId(reference);
    const int32_t second = DrawBlockId(reference);
    const int32_t third = DrawBlockId(reference);

    RandomGenerator random(1234);
    std::unordered_set<int32_t> used = {first};
    EXPECT_EQ(DrawUnusedBlockId(random, used), second);
    EXPECT_EQ(DrawUnusedBlockId(random, used), third);
    EXPECT_EQ(used, (std::unordered_set<int32_t>{first, second, third}));

    RandomGenerator plain(1234);
    std::unordered_set<int32_t> none;
    EXPECT_EQ(DrawUnusedBlockId(plain, none), first);
}

}  // namespace
}  // namespace dumfr
