#include "generator/data_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/temp_folder.h"
#include "generator/generated_source.h"
#include "platform/system.h"

namespace dumfr {
namespace {

using testing::TempFolder;

// Writes the data lines of `bytes` into a file and gives them back as text.
std::string DataLinesOf(const std::vector<uint8_t>& bytes) {
    TempFolder tmp;
    OutputWriter out;
    EXPECT_TRUE(out.Create(tmp / "lines"));
    MemoryByteSource source(bytes.data(), bytes.size());
    EXPECT_EQ(WriteDataLines(out, source, static_cast<uint32_t>(bytes.size()), nullptr),
              DataLinesResult::kDone);
    // Closed before reading back, so that everything written has reached the file.
    EXPECT_TRUE(out.Close());
    return testing::ReadFileBytes(tmp / "lines");
}

struct LinesCase {
    std::vector<uint8_t> bytes;
    const char* text;
};

TEST(WriteDataLines, FormsLinesOfSignedLittleEndianValues) {
    // Missing bytes of the last value count as zero, and a line that would hold a single value
    // gets a second one, 0. So {1} gives "1, 0", and no bytes at all still give "0, 0". The lowest
    // byte comes first: 1, 2, 3, 4 is 0x04030201, or 67305985.
    const LinesCase cases[] = {
        {{}, "  Data.l 0, 0\r\n"},
        {{1}, "  Data.l 1, 0\r\n"},
        {{1, 0, 0, 0}, "  Data.l 1, 0\r\n"},
        {{1, 0, 0, 0, 7}, "  Data.l 1, 7\r\n"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "  Data.l -1, 0\r\n"},
        {{0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, "  Data.l -2147483648, 2147483647\r\n"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "  Data.l 67305985, 134678021, 9\r\n"},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(DataLinesOf(c.bytes), c.text) << c.bytes.size() << " bytes";
    }
}

TEST(WriteDataLines, PutsSixtyFourValuesOnALine) {
    struct Shape {
        size_t bytes;
        std::vector<int> values;
    };
    // 257 bytes are 64 full values and one byte more; that byte starts a second line, which is
    // filled up to two values. 600 bytes are 150 values: 64, 64 and 22.
    const Shape shapes[] = {
        {255, {64}},    {256, {64}},    {257, {64, 2}},  {260, {64, 2}},     {261, {64, 2}},
        {264, {64, 2}}, {265, {64, 3}}, {512, {64, 64}}, {513, {64, 64, 2}}, {600, {64, 64, 22}},
    };
    for (const Shape& s : shapes) {
        std::vector<uint8_t> bytes(s.bytes);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Neighbouring bytes differ and the pattern runs through all 256 values, so a shifted
            // or swapped byte shows.
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        // ParseBlocks collects values just between the File and Ende labels of a block, so the
        // bare lines get the smallest frame it accepts.
        const auto blocks = testing::ParseBlocks(
            "Procedure Extract_x(Zielpfad.s, Modus.l)\r\n  Restore start1\r\n  File1:\r\n" +
            DataLinesOf(bytes) + "  Ende1:\r\n");
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].valuesPerLine, s.values) << s.bytes << " bytes";
        // The filling can make the data longer than the input: 257 bytes come back as 66 values,
        // or 264 bytes. Therefore just the first part is compared.
        ASSERT_GE(blocks[0].data.size(), s.bytes);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), blocks[0].data.begin()));
        EXPECT_EQ(DataLineCount(static_cast<uint32_t>(s.bytes)), s.values.size());
    }
}

TEST(WriteDataLines, ReportsPositionsAndStopsBeforeTheAskedLine) {
    TempFolder tmp;
    std::vector<uint8_t> bytes(700, 0x11);
    OutputWriter out;
    ASSERT_TRUE(out.Create(tmp / "lines"));
    MemoryByteSource source(bytes.data(), bytes.size());
    std::vector<uint32_t> positions;
    // Called before each line with the offset of its first byte. The third call returns false, so
    // the line at 512 is asked for but not written.
    const auto result = WriteDataLines(out, source, 700, [&](uint32_t position) {
        positions.push_back(position);
        return positions.size() < 3;
    });
    EXPECT_EQ(result, DataLinesResult::kStopped);
    EXPECT_EQ(positions, (std::vector<uint32_t>{0, 256, 512}));
    ASSERT_TRUE(out.Close());
    // The text ends with CR LF, so the split gives the two written lines and an empty last piece.
    EXPECT_EQ(testing::SplitCrLf(testing::ReadFileBytes(tmp / "lines")).size(), 3u);  // 2 + tail
}

TEST(WriteDataLines, RefusesASourceThatDisagreesWithItsLength) {
    std::vector<uint8_t> bytes(300, 1);
    // The source holds 300 bytes: 301 asks for more than there is, while 299 and 0 leave bytes
    // over. Both directions must fail, even a claimed length of zero.
    for (uint32_t claimed : {301u, 299u, 0u}) {
        TempFolder tmp;
        OutputWriter out;
        ASSERT_TRUE(out.Create(tmp / "lines"));
        MemoryByteSource source(bytes.data(), bytes.size());
        EXPECT_EQ(WriteDataLines(out, source, claimed, nullptr), DataLinesResult::kReadFailed)
            << claimed;
    }
}

TEST(WriteDataLines, StreamsFromAFile) {
    TempFolder tmp;
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i % 251);
    }
    const std::string path = tmp.File("in", content);
    const sys::FileHandle file = sys::OpenForReading(path);
    ASSERT_NE(file, sys::kNoFile);
    FileByteSource source(file);
    OutputWriter out;
    ASSERT_TRUE(out.Create(tmp / "lines"));
    EXPECT_EQ(WriteDataLines(out, source, 100000, nullptr), DataLinesResult::kDone);
    sys::Close(file);
    ASSERT_TRUE(out.Close());
    const auto blocks = testing::ParseBlocks(
        "Procedure Extract_x(Zielpfad.s, Modus.l)\r\n  Restore start1\r\n  File1:\r\n" +
        testing::ReadFileBytes(tmp / "lines") + "  Ende1:\r\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::string(blocks[0].data.begin(), blocks[0].data.begin() + 100000), content);
}

// Lines made ahead are the lines WriteDataLines writes, asked for at the same positions and
// stopped before the same line.
TEST(FormatDataLines, MakesWhatWriteDataLinesWrites) {
    // The sizes lie around the borders of a value (3, 4) and of a line (255, 256, 257), with
    // longer ones for several lines.
    for (const size_t size : {size_t{1}, size_t{3}, size_t{4}, size_t{255}, size_t{256},
                              size_t{257}, size_t{600}, size_t{70001}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size);
        uint32_t x = static_cast<uint32_t>(size);
        for (uint8_t& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 23);
        }
        const uint32_t length = static_cast<uint32_t>(size);
        DataLinesText lines;
        FormatDataLines(bytes.data(), length, lines);
        EXPECT_LE(lines.text.size(), DataLinesTextBound(length));
        EXPECT_EQ(lines.ends.size(), DataLineCount(length));
        EXPECT_EQ(lines.text, DataLinesOf(bytes));

        // 1 stops before the first line and leaves the output empty, and the line count stops
        // before the last line. 0 lets every line through, because the position is stored before
        // the comparison and the size is then at least 1.
        for (const size_t stopAt : {size_t{1}, size_t{2}, lines.ends.size(), size_t{0}}) {
            TempFolder tmp;
            std::vector<uint32_t> written;
            std::vector<uint32_t> made;
            const auto asking = [stopAt](std::vector<uint32_t>& positions) {
                // Each path gets a callback with its own vector, held by reference, so the two
                // lists of positions can be compared afterwards.
                return [&positions, stopAt](uint32_t position) {
                    positions.push_back(position);
                    return positions.size() != stopAt;
                };
            };
            OutputWriter one;
            OutputWriter other;
            ASSERT_TRUE(one.Create(tmp / "written"));
            ASSERT_TRUE(other.Create(tmp / "made"));
            MemoryByteSource source(bytes.data(), bytes.size());
            const DataLinesResult result = WriteDataLines(one, source, length, asking(written));
            EXPECT_EQ(WriteDataLinesText(other, lines, length, asking(made)), result) << stopAt;
            EXPECT_EQ(made, written) << stopAt;
            ASSERT_TRUE(one.Close());
            ASSERT_TRUE(other.Close());
            EXPECT_EQ(testing::ReadFileBytes(tmp / "made"), testing::ReadFileBytes(tmp / "written"))
                << stopAt;
        }
    }
}

}  // namespace
}  // namespace dumfr
