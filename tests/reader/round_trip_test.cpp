// Random file sets through the generator, read back: every block gives back its file, in both
// modes and dialects, packed or not, with CR LF or LF and with the edits people make by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "generator/label.h"
#include "generator/run_fixture.h"
#include "packer/packer.h"
#include "platform/system.h"
#include "reader/read_back.h"
#include "reader/source_edits.h"

namespace dumfr::testing {
namespace {

struct Input {
    std::string path;  // Windows-1252, as the list holds it
    std::string name;  // its file-name part
    std::string bytes;
};

std::string Content(std::mt19937& random) {
    const size_t sizes[] = {0, 1, 2, 3, 4, 5, 255, 256, 257, 260, 1000, 4097};
    const size_t size = random() % 3 == 0 ? random() % 20000 : sizes[random() % std::size(sizes)];
    std::string s(size, '\0');
    switch (random() % 4) {
        case 0:  // any byte: does not pack
            for (char& c : s) {
                c = static_cast<char>(random());
            }
            break;
        case 1:  // text that packs well
            for (size_t i = 0; i < size; ++i) {
                s[i] = "Datenumformer packt "[(i + i / 97) % 20];
            }
            break;
        case 2:  // zeros, with a last byte that is not
            if (size > 0) {
                s.back() = '\x7F';
            }
            break;
        default:  // a few letters, now and then any byte
            for (char& c : s) {
                const uint32_t x = random();
                c = x % 16 == 0 ? static_cast<char>(x >> 8) : static_cast<char>('k' + x % 3);
            }
            break;
    }
    return s;
}

// Names with what labels and the reader must cope with: blanks, brackets, a ";" that would
// start a comment outside quotes, letters beyond ASCII.
std::string Name(std::mt19937& random, int index) {
    const char* parts[] = {"",         " (1)",         ";x", "-\xC3\xA4", ".txt",
                           "\xC3\x9F", "\xE2\x82\xAC", "#+", "[a],b",     "!"};
    std::string name = "f" + std::to_string(index);
    for (int i = 0; i < 2; ++i) {
        name += parts[random() % std::size(parts)];
    }
    return name;
}

class ReaderRoundTrip : public RunFixture {};

TEST_F(ReaderRoundTrip, RandomSourcesGiveBackTheirFiles) {
    std::mt19937 random(20261222u);
    const Dialect dialects[] = {Dialect::kPB39, Dialect::kPB400, Dialect::kNone};
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ClearEntriesForNextRound();
        const bool include_binary = random() % 3 == 0;
        const bool compress = !include_binary && random() % 3 != 0;
        const int level = 1 + static_cast<int>(random() % 10);
        const Dialect dialect = dialects[random() % 3];
        controls.menuChecks[MenuInsertDataSection] = !include_binary;
        controls.menuChecks[MenuInsertIncludeBinary] = include_binary;
        SetDialect(dialect);
        gen.lastDialect = Dialect::kNone;
        const bool dialog = random() % 2 == 0;
        SetOptions(dialog || random() % 2 == 0, random() % 2 == 0, dialog, compress);
        controls.packLevel = level;

        std::vector<Input> inputs;
        const int count = 1 + static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            Input in;
            in.bytes = Content(random);
            const std::string native =
                AddFile("r" + std::to_string(round) + "/" + Name(random, i), in.bytes);
            in.path = *ToCorePath(native);
            in.name = in.path.substr(sys::LastSeparator(in.path) + 1);
            inputs.push_back(std::move(in));
        }
        const std::string out_name = "out" + std::to_string(round) + ".pb";
        ASSERT_TRUE(Generate(out_name)) << ::testing::PrintToString(MessageTexts());
        std::string source = Output(out_name);

        // Hand edits: blocks reordered or removed, line ends, blank lines, comments, indentation.
        std::vector<size_t> order(inputs.size());
        std::iota(order.begin(), order.end(), 0);
        SourceParts parts = SplitBlocks(source);
        ASSERT_EQ(parts.blocks.size(), inputs.size());
        if (random() % 2 == 0) {
            std::vector<std::string> blocks;
            std::shuffle(order.begin(), order.end(), random);
            if (order.size() > 1 && random() % 2 == 0) {
                order.pop_back();
            }
            for (size_t i : order) {
                blocks.push_back(parts.blocks[i]);
            }
            parts.blocks = blocks;
            source = parts.Join();
        }
        if (random() % 2 == 0) {
            source = ToLf(source);
        }
        if (random() % 2 == 0) {
            source = AddHandEdits(source, random);
        }

        const ReadBack back = ReadBackSource(source);
        EXPECT_TRUE(back.summary.banner);
        ASSERT_EQ(back.blocks.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const Input& in = inputs[order[i]];
            const ReadBlock& r = back.blocks[i];
            SCOPED_TRACE("block " + std::to_string(i + 1) + " " + in.path);
            ASSERT_FALSE(r.damage) << *r.damage;
            EXPECT_EQ(r.block.number, static_cast<int>(i + 1));
            EXPECT_EQ(r.block.label, MakeLabel(in.path));
            EXPECT_EQ(r.block.fileName, in.name);
            EXPECT_EQ(r.block.length, static_cast<int64_t>(in.bytes.size()));
            if (include_binary) {
                EXPECT_EQ(r.block.kind, BlockKind::kIncludeBinary);
                EXPECT_EQ(r.block.includePath, in.path);
                continue;
            }
            EXPECT_TRUE(r.bytes == in.bytes) << r.bytes.size() << " bytes read back";
            // The generator stores the packed stream when it is not longer than the file.
            uint32_t packed = 0;
            if (compress && !in.bytes.empty()) {
                std::vector<uint8_t> stream(PackBound(static_cast<uint32_t>(in.bytes.size())));
                packed =
                    PackBuffer(reinterpret_cast<const uint8_t*>(in.bytes.data()), stream.data(),
                               static_cast<uint32_t>(in.bytes.size()), level - 1, stream.size());
            }
            if (packed > 0 && packed <= in.bytes.size()) {
                EXPECT_EQ(r.block.kind, BlockKind::kPacked);
                EXPECT_EQ(r.block.stored, static_cast<int64_t>(packed));
            } else {
                EXPECT_EQ(r.block.kind, BlockKind::kStored);
                EXPECT_EQ(r.block.stored, static_cast<int64_t>(in.bytes.size()));
            }
        }
    }
}

}  // namespace
}  // namespace dumfr::testing
