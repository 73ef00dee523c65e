// Damaged sources: each fault is reported at the block (and line) where it is, and the
// blocks around it still give back their files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generator/run_fixture.h"
#include "reader/read_back.h"
#include "reader/source_edits.h"

namespace dumfr::testing {
namespace {

// Fills the string from a linear congruential generator and takes bits 23 to 30 of each state,
// since the low bits of such a generator repeat after short periods. The same seed gives the same
// bytes on every run. The size must be at least 1 because the last byte is set through back().
// That byte is fixed and not zero, which LengthOneLess relies on.
std::string Noise(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    s.back() = '\x5A';
    return s;
}

// Repeats a 23-character phrase but skips one character every 31 bytes: index 30 takes phrase
// position 7 and index 31 takes position 9. The result still packs well, as the test asserts,
// without being one plain repeat.
std::string Text(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        s[i] = "a packed block of text "[(i + i / 31) % 23];
    }
    return s;
}

// Line numbers of a block's parts, 1-based, in the lines being edited.
struct BlockLines {
    int64_t procedure, dataSection, length, flag, file, ende, endDataSection, endProcedure;
};

// Steps from one Extract_ procedure to the next until it reaches the wanted block, then derives
// the other lines from its DataSection line. The length, flag and File label lie 2, 3 and 4 lines
// below that line, so this holds for the layout the generator writes, not for hand-edited text.
// The numbers are a snapshot: after an erase or insert, those further down no longer fit.
BlockLines Locate(const std::vector<std::string>& lines, int block) {
    int64_t at = 0;
    for (int i = 0; i < block; ++i) {
        at = FindLine(lines, "Procedure Extract_", at + 1);
    }
    BlockLines b{};
    b.procedure = at;
    b.dataSection = FindLine(lines, "DataSection", at);
    b.length = b.dataSection + 2;
    b.flag = b.dataSection + 3;
    b.file = b.dataSection + 4;
    b.ende = FindLine(lines, "Ende", b.file);
    b.endDataSection = b.ende + 1;
    b.endProcedure = FindLine(lines, "EndProcedure", b.ende);
    return b;
}

// Takes a 1-based line number, which must exist, and returns a reference into the vector. Erasing
// or inserting lines can leave that reference invalid.
std::string& At(std::vector<std::string>& lines, int64_t line) {
    return lines[static_cast<size_t>(line - 1)];
}

void Erase(std::vector<std::string>& lines, int64_t first, int64_t last) {
    lines.erase(lines.begin() + first - 1, lines.begin() + last);
}

// "~" before `text` (only the start of the problem is known) goes before the whole.
std::string Line(int64_t n, const std::string& text) {
    if (!text.empty() && text[0] == '~') {
        return "~line " + std::to_string(n) + ": " + text.substr(1);
    }
    return "line " + std::to_string(n) + ": " + text;
}

struct DamageCase {
    const char* name;
    int block;          // the damaged block, 1-based
    size_t blocksLeft;  // blocks the damaged source still has
    // Damages the lines and gives the problem the reader must tell; "~" before it: the
    // problem only starts with it.
    std::function<std::string(std::vector<std::string>&)> damage;
};

class DamagedSource : public RunFixture, public ::testing::WithParamInterface<DamageCase> {};

// Generates a sound three-block source, lets the case damage its lines, and reads the result back.
// The damaged block must tell the expected problem, while each other block must still decode to
// its own input.
TEST_P(DamagedSource, IsReportedAtItsBlock) {
    // Block n carries contents[n - 1]. The noise does not shrink when packed and the text does, so
    // one source holds both stored and packed blocks even though packing is switched on for all
    // three.
    const std::vector<std::string> contents = {Noise(1000, 1), Text(5000), Noise(300, 2)};
    for (size_t i = 0; i < contents.size(); ++i) {
        AddFile("f" + std::to_string(i) + ".bin", contents[i]);
    }
    SetOptions(true, false, false, true);
    SetDialect(Dialect::kPB400);
    ASSERT_TRUE(Generate());
    std::vector<std::string> lines = Lines(Output());
    {
        // Reading the undamaged source first makes sure that a later failure comes from the
        // damage, and that each block has the kind its cases count on.
        const ReadBack clean = ReadBackSource(Unlines(lines, true));
        ASSERT_EQ(clean.blocks.size(), 3u);
        ASSERT_EQ(clean.blocks[0].block.kind, BlockKind::kStored);
        ASSERT_EQ(clean.blocks[1].block.kind, BlockKind::kPacked);
        ASSERT_EQ(clean.blocks[2].block.kind, BlockKind::kStored);
    }

    const DamageCase& c = GetParam();
    // The call edits the lines and returns the expected message, so it must come before the source
    // is joined and read again.
    std::string want = c.damage(lines);
    const bool prefix_only = !want.empty() && want[0] == '~';
    if (prefix_only) {
        want.erase(0, 1);
    }
    const ReadBack back = ReadBackSource(Unlines(lines, true));
    // Cutting the source inside block 2 also loses block 3, so two blocks are left. Blocks are
    // lost from the end only, which keeps index i matching contents[i] below.
    ASSERT_EQ(back.blocks.size(), c.blocksLeft);
    for (size_t i = 0; i < back.blocks.size(); ++i) {
        const ReadBlock& r = back.blocks[i];
        if (static_cast<int>(i) + 1 == c.block) {
            ASSERT_TRUE(r.damage) << "block " << c.block << " read as sound";
            if (prefix_only) {
                EXPECT_EQ(r.damage->substr(0, want.size()), want) << *r.damage;
            } else {
                EXPECT_EQ(*r.damage, want);
            }
        } else {
            ASSERT_FALSE(r.damage) << *r.damage;
            EXPECT_TRUE(r.bytes == contents[i]) << "block " << i + 1;
        }
    }
}

// A data value of the block's first data line, changed.
std::string ChangeValue(std::vector<std::string>& lines, int block, const std::string& to) {
    std::string& line = At(lines, Locate(lines, block).file + 1);
    // Searches from the middle of the line, so the value hit is neither the first one nor part of
    // the Data.l keyword. In "Data.l 1, 2, 3, 4" (17 characters) the search starts at 8, finds the
    // comma there, and the value at 10, "2", is replaced up to the next comma. The line needs a ",
    // " in its second half.
    const size_t at = line.find(", ", line.size() / 2) + 2;
    line.replace(at, line.find(',', at) - at, to);
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedSource,
    ::testing::Values(
        DamageCase{"ChangedValueInAPackedStream", 2, 3,
                   [](auto& lines) {
                       // The number itself is valid, so the fault shows up only when the stream is
                       // unpacked. Just the block prefix is checked, as the wording depends on how
                       // unpacking fails.
                       ChangeValue(lines, 2, "12345");
                       return std::string("~block 2: ");
                   }},
        DamageCase{"PackedFlagCleared", 2, 3,
                   [](auto& lines) {
                       // Read as stored data, the packed stream is shorter than the 5000 bytes of
                       // the length line. The message goes on with the byte counts, which the case
                       // leaves out.
                       At(lines, Locate(lines, 2).flag) = "  Data.b 0";
                       return std::string("~block 2: the data ends before its length");
                   }},
        DamageCase{"PackedFlagSet", 1, 3,
                   [](auto& lines) {
                       At(lines, Locate(lines, 1).flag) = "  Data.b 1";
                       return std::string(
                           "~block 1: the packed flag is set, but the data is no packed stream");
                   }},
        DamageCase{"LengthOneMore", 3, 3,
                   [](auto& lines) {
                       // The block's 300 bytes fill exactly 75 four-byte values, so byte 301 has
                       // no data.
                       At(lines, Locate(lines, 3).length) = "  Data.l 301";
                       return std::string(
                           "block 3: the data ends before its length: it holds 300 bytes, the "
                           "length line says 301 bytes");
                   }},
        DamageCase{"LengthOneLess", 3, 3,
                   [](auto& lines) {
                       // 299 bytes need 75 values too, so counting values would not show this
                       // fault. What gives it away is the byte beyond the length, the non-zero
                       // last byte that Noise sets.
                       At(lines, Locate(lines, 3).length) = "  Data.l 299";
                       return std::string("block 3: the data goes on past its length of 299 bytes");
                   }},
        DamageCase{"PackedLengthChanged", 2, 3,
                   [](auto& lines) {
                       // For a packed block the length line is compared with the size the stream
                       // unpacks to, not with the number of stored bytes.
                       At(lines, Locate(lines, 2).length) = "  Data.l 5001";
                       return std::string(
                           "block 2: the packed stream unpacks to 5000 bytes, the length line "
                           "says 5001 bytes");
                   }},
        DamageCase{"ValueOutOfRange", 2, 3,
                   [](auto& lines) {
                       // This is 2^31, one more than the largest signed 32-bit value. The next
                       // case uses one less than the smallest.
                       ChangeValue(lines, 2, "2147483648");
                       return Line(Locate(lines, 2).file + 1, "Data.l value out of range");
                   }},
        DamageCase{"ValueBelowRange", 1, 3,
                   [](auto& lines) {
                       ChangeValue(lines, 1, "-2147483649");
                       return Line(Locate(lines, 1).file + 1, "Data.l value out of range");
                   }},
        DamageCase{"ValueNotANumber", 3, 3,
                   [](auto& lines) {
                       ChangeValue(lines, 3, "0x1F");
                       return Line(Locate(lines, 3).file + 1, "\"0x1F\" is not a Data.l value");
                   }},
        DamageCase{"ValueMissing", 3, 3,
                   [](auto& lines) {
                       // Replacing the value with nothing leaves two commas with just a blank
                       // between them.
                       ChangeValue(lines, 3, "");
                       return Line(Locate(lines, 3).file + 1, "a Data.l value is missing");
                   }},
        DamageCase{"CutInsideTheData", 2, 2,
                   [](auto& lines) {
                       // Keeps everything up to the first data line, then cuts that line in front
                       // of a comma. The last value left is whole, so the missing end of the
                       // section is the one fault.
                       lines.resize(static_cast<size_t>(Locate(lines, 2).file + 1));
                       lines.back().resize(lines.back().find(", ", lines.back().size() / 2));
                       return std::string("block 2: the source ends inside its DataSection");
                   }},
        DamageCase{"CutAfterTheDataSection", 2, 2,
                   [](auto& lines) {
                       // The data is complete here, yet the block still counts as damaged because
                       // its procedure is never closed.
                       lines.resize(static_cast<size_t>(Locate(lines, 2).endDataSection));
                       return std::string("block 2: the source ends before its EndProcedure");
                   }},
        DamageCase{"EndeLabelMissing", 2, 3,
                   [](auto& lines) {
                       // The line numbers must be taken before the erase. Afterwards the
                       // EndDataSection line has moved up to b.ende, and that is where the problem
                       // is reported.
                       const BlockLines b = Locate(lines, 2);
                       Erase(lines, b.ende, b.ende);
                       return Line(b.ende, "the DataSection ends before its Ende label");
                   }},
        DamageCase{"EndeLabelOfAnotherBlock", 2, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 2);
                       At(lines, b.ende) = "  Ende1:";
                       return Line(b.ende, "~the label \"Ende1:\" does not match \"Start");
                   }},
        DamageCase{"FlagNotABit", 1, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 1);
                       // The expected message quotes just the "2", so the comment after the value
                       // must not become part of it.
                       At(lines, b.flag) = "  Data.b 2   ;Datei ist unkomprimiert";
                       return Line(b.flag, "the packed flag must be 0 or 1, not \"2\"");
                   }},
        DamageCase{"NegativeLength", 1, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 1);
                       At(lines, b.length) = "  Data.l -5";
                       return Line(b.length, "the length -5 is negative");
                   }},
        DamageCase{"LengthMissing", 3, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 3);
                       Erase(lines, b.length, b.length);
                       // With the length line gone, the flag line has moved up into its place, so
                       // the problem is reported at that number.
                       return Line(b.length,
                                   "the length line \"Data.l LENGTH\" is missing after the Start "
                                   "label");
                   }},
        DamageCase{"NamesDisagree", 2, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 2);
                       const int64_t first = FindLine(lines, "If CreateFile(", b.procedure);
                       // The procedure names its file in two CreateFile lines. Changing the second
                       // leaves f1.bin as the name read first, and the problem is placed at the
                       // line that disagrees.
                       const int64_t second = FindLine(lines, "If CreateFile(", first + 1);
                       At(lines, second) = "          If CreateFile(0, Zielpfad.s+\"other.bin\")";
                       return Line(second, "~the file name \"other.bin\" differs from \"f1.bin\"");
                   }},
        DamageCase{"NoNameAtAll", 3, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 3);
                       for (int64_t i = b.procedure; i < b.dataSection; ++i) {
                           if (At(lines, i).find("Zielpfad.s+\"") != std::string::npos) {
                               // The lines are blanked to a bare comment rather than erased, so
                               // the loop's bounds stay right.
                               At(lines, i) = "  ;";
                           }
                       }
                       return std::string("block 3: no CreateFile line names its file");
                   }},
        DamageCase{"DataSectionRemoved", 2, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 2);
                       Erase(lines, b.dataSection, b.endDataSection);
                       return std::string("block 2: the procedure has no DataSection");
                   }},
        DamageCase{"EndProcedureMissing", 1, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 1);
                       Erase(lines, b.endProcedure, b.endProcedure);
                       // Block 2 is located after the erase, since its Procedure line has moved up
                       // by one.
                       return "block 1: no EndProcedure before line " +
                              std::to_string(Locate(lines, 2).procedure);
                   }},
        DamageCase{"RestoreNamesAnotherLabel", 3, 3,
                   [](auto& lines) {
                       const int64_t restore =
                           FindLine(lines, "Restore start", Locate(lines, 3).procedure);
                       At(lines, restore) = "  Restore start17";
                       return Line(restore, "~Restore does not name the label \"Start");
                   }},
        DamageCase{"StrayStatementInTheData", 2, 3,
                   [](auto& lines) {
                       const BlockLines b = Locate(lines, 2);
                       // Inserting at index b.file puts the statement right after the File label,
                       // as line b.file + 1. The message quotes it without its trailing comment.
                       lines.insert(lines.begin() + b.file, "  x = 1 ; set");
                       return Line(b.file + 1, "\"x = 1\" stands between the File and Ende labels");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dumfr::testing
