// Generation runs with files packed ahead on worker threads are the runs of one thread: the
// same output byte for byte, the same statuses, bar values, polls, "Verhältnis" cells and
// messages, the same ending at a stop on any poll, and nothing left behind, no thread either.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/ids.h"
#include "filelist/entries.h"
#include "generator/file_reads.h"
#include "generator/generated_contents.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/run_fixture.h"
#include "generator/spin.h"
#include "platform/system.h"

namespace dumfr::testing {
namespace {

constexpr uint32_t kSeed = 777u;

constexpr const char* kWords[10] = {"Procedure ", "Data.l ", "und ", "die ",  "Bild ",
                                    "\r\n",       "1234, ",  "-77 ", "Ende ", "Datei "};

std::string Text(size_t size, uint32_t seed) {
    return WordText(size, seed, kWords);
}

// Text with stretches of noise: packs, but not to nothing.
std::string Mixed(size_t size, uint32_t seed) {
    std::string s;
    uint32_t part = seed;
    while (s.size() < size) {
        part = part * 69069u + 1u;
        s += (part >> 30) == 0 ? Noise(700, part) : Text(1500, part);
    }
    s.resize(size);
    return s;
}

// Everything a run showed and left.
struct RunRecord {
    bool result = false;
    bool outputExists = false;
    std::string output;
    std::vector<std::string> statusTexts;
    std::vector<int> progress;
    std::vector<FakeShell::Status> shown;
    int polls = 0;
    std::vector<int> scrolled;
    std::vector<std::string> ratios;
    std::vector<std::string> messages;
    int64_t totalBytes = 0;
    int64_t packedBytes = 0;
    std::vector<std::string> scratchLeft;

    bool operator==(const RunRecord&) const = default;
};

void PrintTo(const RunRecord& r, std::ostream* os) {
    *os << "result " << r.result << ", output of " << r.output.size() << " bytes, "
        << r.statusTexts.size() << " statuses, " << r.progress.size() << " bar values, " << r.polls
        << " polls, last status '" << (r.shown.empty() ? std::string() : r.shown.back().text)
        << "'";
}

class PackAheadRunTest : public RunFixture {
  protected:
    using Script = std::function<void(RecordingShell&, FakeControls&)>;

    // One run with `workers` threads from the same seed and the same options.
    RunRecord RunWith(int workers, const Script& script = {}) {
        gen.random.Seed(kSeed);
        gen.packWorkers = workers;
        shell = RecordingShell();
        const FakeControls options = controls;
        if (script) {
            script(shell, controls);
        }
        for (int i = 0; i < EntryCount(list); ++i) {
            list.rows.SetRatio(i, "");
        }
        RunRecord r;
        FolderCreations made(scratch);
        EXPECT_TRUE(made.watching());
        r.result = Generate();
        backfilesMade = made.Names();
        EXPECT_EQ(PackThreadsOnceThere(0), 0) << "a worker outlived the run";
        r.outputExists = OutputExists();
        if (r.outputExists) {
            r.output = Output();
            sys::Remove(outputs + "/out.pb");
        }
        r.statusTexts = shell.statusTexts;
        r.progress = shell.progressLog;
        r.shown = shell.shown;
        r.polls = shell.polls;
        r.scrolled = shell.scrolledTo;
        for (int i = 0; i < EntryCount(list); ++i) {
            r.ratios.push_back(list.rows.Row(i).ratio);
        }
        r.messages = MessageTexts();
        r.totalBytes = gen.totalBytes;
        r.packedBytes = gen.packedBytes;
        r.scratchLeft = ScratchFolder();
        controls = options;
        return r;
    }

    // The run with one thread, and the same with 2 and 8 compared to it. Every backfile the
    // one thread made was made under the same name with workers too; workers may have made
    // some ahead for files whose turn then did not take them.
    RunRecord ExpectSameWithWorkers(const Script& script = {}) {
        const RunRecord one = RunWith(1, script);
        const std::multiset<std::string> names = backfilesMade;
        for (int workers : {2, 8}) {
            EXPECT_EQ(RunWith(workers, script), one) << workers << " workers";
            EXPECT_TRUE(std::includes(backfilesMade.begin(), backfilesMade.end(), names.begin(),
                                      names.end()))
                << workers << " workers";
        }
        return one;
    }

    // The names of the backfiles made in the last run.
    std::multiset<std::string> backfilesMade;

    void AddFiles(const std::vector<std::string>& contents) {
        for (size_t i = 0; i < contents.size(); ++i) {
            AddFile("f" + std::to_string(i) + ".bin", contents[i]);
        }
    }
};

struct FileSet {
    const char* name;
    std::function<std::vector<std::string>()> contents;
};

const FileSet kFileSets[] = {
    {"many small",
     [] {
         std::vector<std::string> c;
         for (uint32_t i = 0; i < 40; ++i) {
             c.push_back(Text(1 + (i * 397) % 4000, i));
         }
         return c;
     }},
    {"empty among small",
     [] {
         return std::vector<std::string>{"",  Text(900, 1), "",         "", Text(3000, 2),
                                         "a", "",           Text(20, 3)};
     }},
    {"incompressible",
     [] {
         return std::vector<std::string>{Noise(9000, 1), Text(5000, 2), Noise(30000, 3),
                                         Noise(257, 4), Text(4, 5)};
     }},
    {"large",
     [] {
         return std::vector<std::string>{Mixed(400000, 1), Noise(150000, 2), Text(300000, 3),
                                         Mixed(250000, 4)};
     }},
    {"tiny",
     [] {
         return std::vector<std::string>{"x", "\x01\x00\x00\x00", std::string(256, 'q'),
                                         std::string(260, 'r'), "yy"};
     }},
};

TEST_F(PackAheadRunTest, EveryFileSetGivesTheSameRunWithAnyNumberOfWorkers) {
    for (const FileSet& set : kFileSets) {
        SCOPED_TRACE(set.name);
        SetOptions(true, true, true, true);
        AddFiles(set.contents());
        const RunRecord one = ExpectSameWithWorkers();
        EXPECT_TRUE(one.result);
        EXPECT_EQ(ParseBlocks(one.output).size(), set.contents().size());
        ClearEntriesForNextRound();
    }
}

// Each place that spins rather than sleeps only saves time: switched off, alone or all
// together, the run is the same.
TEST_F(PackAheadRunTest, TheRunIsTheSameWithoutSpinning) {
    struct Places {
        const char* name;
        bool beforeLocks;
        bool lookOut;
        bool awaitingBackfiles;
    };
    const Places cases[] = {
        {"before locks off", false, true, true},
        {"look-out off", true, false, true},
        {"awaiting backfiles off", true, true, false},
        {"all off", false, false, false},
    };
    SetOptions(true, true, true, true);
    AddFiles(kFileSets[0].contents());
    spin::Places& on = spin::Enabled();
    for (const Places& c : cases) {
        SCOPED_TRACE(c.name);
        on.beforeLocks = c.beforeLocks;
        on.lookOut = c.lookOut;
        on.awaitingBackfiles = c.awaitingBackfiles;
        EXPECT_TRUE(ExpectSameWithWorkers().result);
    }
    on.beforeLocks = on.lookOut = on.awaitingBackfiles = true;
}

TEST_F(PackAheadRunTest, EveryOptionGivesTheSameRunWithAnyNumberOfWorkers) {
    struct Options {
        const char* name;
        bool compress;
        int level;
        Dialect dialect;
        bool procedures;
    };
    const Options options[] = {
        {"top level", true, 10, Dialect::kPB400, true},
        {"level 1", true, 1, Dialect::kPB400, false},
        {"level 6, 3.9x", true, 6, Dialect::kPB39, true},
        {"packing off", false, 10, Dialect::kPB400, true},
    };
    AddFiles({Text(20000, 1), Noise(3000, 2), "", Mixed(60000, 3), Text(700, 4), Text(90000, 5)});
    for (const Options& o : options) {
        SCOPED_TRACE(o.name);
        SetOptions(o.procedures, o.procedures, o.procedures, o.compress);
        SetDialect(o.dialect);
        controls.packLevel = o.level;
        EXPECT_TRUE(ExpectSameWithWorkers().result);
    }
}

// The window's scroll bar and check box still change during a run; the run reads them for
// every file, and packings begun at another level are not taken.
TEST_F(PackAheadRunTest, OptionsChangedDuringTheRunGiveTheSameRun) {
    struct Change {
        const char* name;
        std::vector<int> atPolls;
        std::function<void(FakeControls&)> change;
    };
    const Change changes[] = {
        {"level down early", {3}, [](FakeControls& c) { c.packLevel = 2; }},
        {"level down later", {40}, [](FakeControls& c) { c.packLevel = 4; }},
        {"level up and down", {5, 30}, [](FakeControls& c) { c.packLevel = 13 - c.packLevel; }},
        {"packing off", {20}, [](FakeControls& c) { c.checks[CheckCompress] = false; }},
        {"packing off and on",
         {10, 40},
         [](FakeControls& c) { c.checks[CheckCompress] = !c.checks[CheckCompress]; }},
    };
    SetOptions(true, false, false, true);
    controls.packLevel = 9;
    std::vector<std::string> contents;
    for (uint32_t i = 0; i < 12; ++i) {
        contents.push_back(Text(2000 + i * 500, i));
    }
    AddFiles(contents);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const RunRecord one = ExpectSameWithWorkers([&](RecordingShell& s, FakeControls& ctl) {
            s.onPoll = [&c, &ctl](int poll) {
                if (std::find(c.atPolls.begin(), c.atPolls.end(), poll) != c.atPolls.end()) {
                    c.change(ctl);
                }
            };
        });
        EXPECT_TRUE(one.result);
    }
}

TEST_F(PackAheadRunTest, StopAtAnyPollEndsAsWithOneWorkerAndLeavesNothing) {
    SetOptions(true, true, false, true);
    AddFiles({Text(20000, 1), Noise(6000, 2), Mixed(14000, 3), "", Text(500, 4), Text(9000, 5)});
    const RunRecord full = RunWith(1);
    ASSERT_TRUE(full.result);
    const int polls = full.polls;
    ASSERT_GT(polls, 100);
    std::vector<int> stops;
    for (int k = 1; k <= polls; k += k < 12 ? 1 : 7) {
        stops.push_back(k);
    }
    stops.push_back(polls);
    for (int k : stops) {
        SCOPED_TRACE("stop at poll " + std::to_string(k));
        const auto click = [k](RecordingShell& s, FakeControls&) { s.ClickAtPoll(k, ButtonStart); };
        const RunRecord one = ExpectSameWithWorkers(click);
        EXPECT_FALSE(one.result);
        EXPECT_FALSE(one.outputExists);
        EXPECT_TRUE(one.scratchLeft.empty());
        EXPECT_EQ(one.polls, k);
        ASSERT_FALSE(one.shown.empty());
        EXPECT_EQ(one.shown.back(), (FakeShell::Status{"Ready", 0}));
    }
}

TEST_F(PackAheadRunTest, FailuresEndAsWithOneWorker) {
    SetOptions(false, false, false, true);
    AddFiles({Text(5000, 1), Text(6000, 2)});
    AddRow(sources + "/gone.bin", 100);
    AddFiles({Text(7000, 3)});
    const RunRecord one = ExpectSameWithWorkers();
    EXPECT_FALSE(one.result);
    EXPECT_FALSE(one.outputExists);
    EXPECT_EQ(one.messages.size(), 1u);
}

// A file packed ahead that changes before its turn is packed again in its turn, from what it
// holds then, as one thread packs it.
TEST_F(PackAheadRunTest, FileChangedAfterItWasPackedAheadIsPackedAgainInItsTurn) {
    struct Change {
        const char* name;
        std::string bytes;
    };
    const Change changes[] = {{"shorter", Text(2000, 9)}, {"longer", Text(5000, 10)}};
    SetOptions(false, false, false, true);
    const std::string first = AddFile("first.txt", Text(60000, 1));
    const std::string second = AddFile("second.txt", Text(3000, 2));
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Changes `second` at the first poll of the lines of `first`, after `before`.
        const auto changeWhileFirstIsWritten = [&](const std::function<void()>& before) {
            return [&, before](RecordingShell& s, FakeControls&) {
                std::ofstream(FsPath(second), std::ios::binary | std::ios::trunc) << Text(3000, 2);
                s.onPoll = [&s, &c, &second, before, changed = false](int) mutable {
                    if (!changed && s.statusTexts.back().find("Schreibe Source 'first.txt'") !=
                                        std::string::npos) {
                        before();
                        std::ofstream(FsPath(second), std::ios::binary | std::ios::trunc)
                            << c.bytes;
                        changed = true;
                    }
                };
            };
        };
        const RunRecord one = RunWith(1, changeWhileFirstIsWritten([] {}));
        ASSERT_TRUE(one.result);
        const auto blocks = ParseBlocks(one.output);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(DecodeBlock(blocks[1]), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));

        FileReads reads;
        ASSERT_TRUE(reads.Watch(second));
        bool readAhead = false;
        // The worker has read the old contents before they change.
        const RunRecord two =
            RunWith(2, changeWhileFirstIsWritten(
                           [&] { readAhead = reads.WaitFor(second, std::chrono::seconds(60)); }));
        EXPECT_TRUE(readAhead);
        EXPECT_EQ(two, one);
    }
}

// However fast the workers are, they stop beyond the file whose lines are being written once
// as many packed files wait as there are workers: fewer than twice as many files as workers
// are read beyond it.
TEST_F(PackAheadRunTest, WorkersReadNoFurtherAheadThanTheirNumber) {
    constexpr int kWorkers = 2;
    SetOptions(false, false, false, true);
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < 16; ++i) {
        paths.push_back(AddFile("f" + std::to_string(i) + ".txt", Text(1500 + i * 100, i)));
    }
    FileReads reads;
    for (const std::string& path : paths) {
        ASSERT_TRUE(reads.Watch(path));
    }
    int worst = 0;
    const RunRecord r = RunWith(kWorkers, [&](RecordingShell& s, FakeControls&) {
        s.onPoll = [&](int poll) {
            // On a loaded machine (and under Wine by far) the workers may get going only after
            // the run has packed every file itself. Held at its first poll until a worker has
            // read the second file, the run lets them go as far ahead as they would.
            if (poll == 1) {
                reads.WaitFor(paths[1], std::chrono::seconds(60));
            }
            const int row = s.scrolledTo.back();
            int furthest = -1;
            for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
                if (reads.Count(paths[static_cast<size_t>(i)]) > 0) {
                    furthest = i;
                }
            }
            worst = std::max(worst, furthest - row);
        };
    });
    EXPECT_TRUE(r.result);
    EXPECT_GE(worst, 1);  // files were read ahead at all
    EXPECT_LT(worst, 2 * kWorkers);
}

// Backfiles of small files are made by workers under numbers the run draws ahead of their use;
// a stop while a packing is shown, or a file changed after it was packed ahead, leaves the
// program's generator where one thread leaves it, so the next run's block ids are the same.
TEST_F(PackAheadRunTest, GeneratorAfterTheRunIsWhereOneWorkerLeavesIt) {
    SetOptions(false, false, false, true);
    std::vector<std::string> contents;
    for (uint32_t i = 0; i < 30; ++i) {
        contents.push_back(i % 7 == 3 ? Noise(2000, i) : Text(2500 + i * 40, i));
    }
    AddFiles(contents);
    const auto nextDraw = [this] { return gen.random.Next(0xFFFFFFFFu); };
    const RunRecord full = RunWith(1);
    ASSERT_TRUE(full.result);
    std::vector<std::pair<std::string, Script>> scripts = {{"no stop", {}}};
    for (int k = 1; k <= full.polls; k += 3) {
        scripts.emplace_back(
            "stop at poll " + std::to_string(k),
            [k](RecordingShell& s, FakeControls&) { s.ClickAtPoll(k, ButtonStart); });
    }
    // The file after the current one changes at a poll, when a worker may have packed it.
    const std::string changing = sources + "/f12.bin";
    for (int k : {40, 80, 120}) {
        scripts.emplace_back(
            "file changed at poll " + std::to_string(k),
            [k, changing](RecordingShell& s, FakeControls&) {
                std::ofstream(FsPath(changing), std::ios::binary | std::ios::trunc)
                    << Text(2980, 12);
                s.onPoll = [k, changing](int poll) {
                    if (poll == k) {
                        std::ofstream(FsPath(changing), std::ios::binary | std::ios::trunc)
                            << Text(2000, 99);
                    }
                };
            });
    }
    for (const auto& [name, script] : scripts) {
        SCOPED_TRACE(name);
        const RunRecord one = RunWith(1, script);
        const uint32_t afterOne = nextDraw();
        for (int workers : {2, 8}) {
            EXPECT_EQ(RunWith(workers, script), one) << workers << " workers";
            EXPECT_EQ(nextDraw(), afterOne) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace dumfr::testing
