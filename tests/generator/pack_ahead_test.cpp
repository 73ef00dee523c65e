// Packing ahead on its own: a packing a worker did, told report by report, is the one the
// packer gives on the calling thread; files that changed, other levels and files beyond the
// window or the memory budget are left to the run; the workers are gone with the object.

#include "generator/pack_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filelist/temp_folder.h"
#include "generator/backfile.h"
#include "generator/file_reads.h"
#include "generator/generated_contents.h"
#include "packer/packer.h"
#include "platform/system.h"

namespace dumfr::testing {
namespace {

using Reports = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr auto kPatience = std::chrono::seconds(60);

constexpr const char* kWords[10] = {"Datei ",    "Packe ", "und ",     "der ",  "Source ",
                                    "Zielpfad ", "\r\n",   "Extract_", "0123 ", "Ende "};

std::string Text(size_t size, uint32_t seed) {
    return WordText(size, seed, kWords);
}

// What PackBuffer gives on this thread, with the progress callback answering 0 at report
// `stopAt` (none when 0).
struct HerePacking {
    Reports reports;
    uint32_t packed = 0;
    std::string stream;
};

HerePacking PackHere(const std::string& bytes, int level, size_t stopAt = 0) {
    HerePacking here;
    std::string out(PackBound(static_cast<uint32_t>(bytes.size())), '\0');
    SetPackProgress([&](uint32_t s, uint32_t d) {
        here.reports.emplace_back(s, d);
        return here.reports.size() == stopAt ? 0 : 1;
    });
    here.packed = PackBuffer(reinterpret_cast<const uint8_t*>(bytes.data()),
                             reinterpret_cast<uint8_t*>(out.data()),
                             static_cast<uint32_t>(bytes.size()), level, out.size());
    SetPackProgress({});
    here.stream = out.substr(0, here.packed);
    return here;
}

class PackAheadTest : public ::testing::Test {
  protected:
    std::string AddFile(const std::string& name, const std::string& bytes) {
        const std::string path = tmp.File(name, bytes);
        paths.push_back(path);
        EXPECT_TRUE(reads.Watch(path));
        return path;
    }

    static FileStamp StampOf(const std::string& path) {
        FileStamp stamp;
        const sys::FileHandle fd = sys::OpenForReading(path);
        EXPECT_NE(fd, sys::kNoFile) << path;
        EXPECT_TRUE(StampOfOpenFile(fd, stamp));
        sys::Close(fd);
        return stamp;
    }

    // Waits for the file to have been read `times` times in all, then takes its packing.
    std::unique_ptr<PackAhead::Packing> TakeRead(PackAhead& ahead, int row, int level,
                                                 int times = 1) {
        const std::string& path = paths[static_cast<size_t>(row)];
        EXPECT_TRUE(reads.WaitFor(path, kPatience, times)) << path;
        return ahead.Take(row, level, StampOf(path));
    }

    static Reports AllReports(PackAhead::Packing& packing) {
        Reports reports;
        uint32_t s = 0;
        uint32_t d = 0;
        while (packing.NextReport(s, d)) {
            reports.emplace_back(s, d);
        }
        return reports;
    }

    TempFolder tmp;
    std::vector<std::string> paths;
    FileReads reads;
};

TEST_F(PackAheadTest, TakenPackingIsThePackersOwn) {
    struct Case {
        const char* name;
        std::string bytes;
        int level;
    };
    const Case cases[] = {
        {"text, top level", Text(60000, 1), 9},
        {"text, smallest window", Text(30000, 2), 0},
        {"text, middle level", Text(45000, 3), 4},
        {"noise does not pay", Noise(20000, 4), 9},
        {"one byte", "x", 9},
        {"mostly one byte", std::string(70000, 'a') + Noise(300, 5), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paths.clear();
        AddFile(std::string("f") + std::to_string(&c - cases), c.bytes);
        const HerePacking here = PackHere(c.bytes, c.level);
        PackAhead ahead(paths, 2, true, c.level);
        ahead.Reach(0, true, c.level);
        const auto packing = TakeRead(ahead, 0, c.level);
        ASSERT_NE(packing, nullptr);
        EXPECT_EQ(AllReports(*packing), here.reports);
        ASSERT_EQ(packing->packed(), here.packed);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packing->stream()), here.packed),
                  here.stream);
    }
}

TEST_F(PackAheadTest, StopAtAnyReportGivesWhatThePackerGivesStoppedThere) {
    const std::string bytes = Text(12000, 6);
    AddFile("f", bytes);
    const size_t count = PackHere(bytes, 9).reports.size();
    ASSERT_GT(count, 3u);
    for (size_t k = 1; k <= count; ++k) {
        SCOPED_TRACE(k);
        const HerePacking here = PackHere(bytes, 9, k);
        const int seen = reads.Count(paths[0]);
        PackAhead ahead(paths, 1, true, 9);
        const auto packing = TakeRead(ahead, 0, 9, seen + 1);
        ASSERT_NE(packing, nullptr);
        uint32_t s = 0;
        uint32_t d = 0;
        for (size_t i = 0; i < k; ++i) {
            ASSERT_TRUE(packing->NextReport(s, d));
        }
        EXPECT_EQ(std::make_pair(s, d), here.reports.back());
        // Only a stop at the closing report keeps the stream.
        EXPECT_EQ(packing->StopAtLastReport(), here.packed);
        EXPECT_EQ(here.packed != 0, k == count);
    }
}

TEST_F(PackAheadTest, StopWhileTheWorkerStillPacksEndsThePacking) {
    const std::string bytes = Text(3000000, 7);
    AddFile("big", bytes);
    PackAhead ahead(paths, 1, true, 9);
    const auto packing = TakeRead(ahead, 0, 9);
    ASSERT_NE(packing, nullptr);
    uint32_t s = 0;
    uint32_t d = 0;
    ASSERT_TRUE(packing->NextReport(s, d));
    EXPECT_EQ(packing->StopAtLastReport(), 0u);
}

TEST_F(PackAheadTest, FileThatChangedOrOtherLevelIsLeftToTheRun) {
    struct Case {
        const char* name;
        int takeLevel;
        std::string append;  // written after the worker read the file
        bool taken;
    };
    const Case cases[] = {
        {"unchanged", 9, "", true},
        {"other level", 8, "", false},
        {"grew", 9, "more", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paths.clear();
        const std::string path =
            AddFile(std::string("f") + std::to_string(&c - cases), Text(5000, 8));
        PackAhead ahead(paths, 1, true, 9);
        ASSERT_TRUE(reads.WaitFor(path, kPatience));
        if (!c.append.empty()) {
            std::ofstream(FsPath(path), std::ios::binary | std::ios::app) << c.append;
        }
        EXPECT_EQ(ahead.Take(0, c.takeLevel, StampOf(path)) != nullptr, c.taken);
    }
}

TEST_F(PackAheadTest, SameSizeWithAnotherChangeTimeIsLeftToTheRun) {
    const std::string path = AddFile("f", Text(5000, 9));
    PackAhead ahead(paths, 1, true, 9);
    ASSERT_TRUE(reads.WaitFor(path, kPatience));
    std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << Text(5000, 10);
    // A year back, as a program that keeps the times of what it copies may set it.
    std::error_code error;
    const auto now = std::filesystem::last_write_time(FsPath(path), error);
    ASSERT_FALSE(error) << error.message();
    std::filesystem::last_write_time(FsPath(path), now - std::chrono::hours(24 * 365), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(ahead.Take(0, 9, StampOf(path)), nullptr);
}

TEST_F(PackAheadTest, NothingIsPackedAheadWithPackingOffOrForWhatIsNoFile) {
    AddFile("a", Text(3000, 11));
    AddFile("empty", "");
    paths.push_back(tmp.path() + "/missing");
    paths.push_back(tmp.Folder("folder"));
    {
        PackAhead ahead(paths, 4, false, 9);
        for (int row = 0; row < 4; ++row) {
            ahead.Reach(row, false, 9);
        }
    }
    EXPECT_TRUE(reads.Closed().empty());
    PackAhead ahead(paths, 4, true, 9);
    ASSERT_TRUE(reads.WaitFor(paths[0], kPatience));
    for (int row = 1; row < 4; ++row) {
        ahead.Reach(row, true, 9);
        FileStamp stamp;
        EXPECT_EQ(ahead.Take(row, 9, stamp), nullptr) << row;
    }
}

// Workers go on beyond the run's current file while fewer packed files than there are
// workers wait there, so at most twice as many files as workers are begun beyond it. The
// workers are the threads started: on a system that gives fewer than were asked for, the
// window is theirs.
TEST_F(PackAheadTest, WorkersStayWithinTheirWindowOfTheList) {
    struct Case {
        int asked;
        int started;
    };
    constexpr int kCount = 12;
    for (int i = 0; i < kCount; ++i) {
        AddFile("f" + std::to_string(i), Text(2000, 20 + i));
    }
    for (const Case c : {Case{2, 2}, Case{4, 1}}) {
        SCOPED_TRACE(c.asked);
        reads.Reset();
        PackAhead ahead(paths, c.asked, true, 9, 0, c.started);
        ASSERT_EQ(ahead.workers(), c.started);
        for (int row = 0; row < kCount; ++row) {
            ahead.Reach(row, true, 9);
            const int packedFirst = std::min(row + c.started, kCount - 1);
            ASSERT_TRUE(reads.WaitFor(paths[static_cast<size_t>(packedFirst)], kPatience)) << row;
            // Give the workers time to go as far as they would.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int beyond = row + 2 * c.started; beyond < kCount; ++beyond) {
                EXPECT_EQ(reads.Closed().count(paths[static_cast<size_t>(beyond)]), 0u)
                    << row << " " << beyond;
            }
            EXPECT_NE(TakeRead(ahead, row, 9), nullptr) << row;
        }
    }
}

// A file that takes long to pack holds up only its own worker: the others go on with the
// files after it, as only packed files count against the workers' window.
TEST_F(PackAheadTest, AFileThatTakesLongHoldsUpNoOtherWorker) {
    AddFile("first", Text(2000, 60));
    AddFile("big", Text(4000000, 61));
    for (int i = 2; i < 6; ++i) {
        AddFile("f" + std::to_string(i), Text(2000, 60 + i));
    }
    PackAhead ahead(paths, 2, true, 9);
    ahead.Reach(0, true, 9);
    // While one worker packs the big file, the other packs the first and the next two.
    EXPECT_TRUE(reads.WaitFor(paths[3], kPatience));
    EXPECT_NE(TakeRead(ahead, 0, 9), nullptr);
    const auto big = TakeRead(ahead, 1, 9);
    ASSERT_NE(big, nullptr);
    AllReports(*big);
    EXPECT_EQ(big->packed(), PackHere(Text(4000000, 61), 9).packed);
}

TEST_F(PackAheadTest, FileBeyondTheMemoryBudgetIsLeftToTheRun) {
    AddFile("small1", Text(1000, 30));
    AddFile("big", Text(200000, 31));
    AddFile("small2", Text(1000, 32));
    PackAhead ahead(paths, 3, true, 9, PackAhead::Cost(1000) + 5000);
    ahead.Reach(0, true, 9);
    EXPECT_NE(TakeRead(ahead, 0, 9), nullptr);
    ahead.Reach(1, true, 9);
    ahead.Reach(2, true, 9);
    EXPECT_NE(TakeRead(ahead, 2, 9), nullptr);
    // Files are begun in list order, so the big one was passed over before the last began.
    EXPECT_EQ(reads.Closed().count(paths[1]), 0u);
}

TEST_F(PackAheadTest, LevelChangedByTheRunBeginsLaterFilesAnew) {
    for (int i = 0; i < 4; ++i) {
        AddFile("f" + std::to_string(i), Text(4000, 40 + i));
    }
    PackAhead ahead(paths, 4, true, 9);
    ahead.Reach(0, true, 9);
    for (const std::string& path : paths) {
        ASSERT_TRUE(reads.WaitFor(path, kPatience));
    }
    ahead.Reach(1, true, 2);
    EXPECT_EQ(ahead.Take(1, 2, StampOf(paths[1])), nullptr);  // begun at level 9
    ASSERT_TRUE(reads.WaitFor(paths[2], kPatience, 2));
    ahead.Reach(2, true, 2);
    const auto again = ahead.Take(2, 2, StampOf(paths[2]));
    ASSERT_NE(again, nullptr);
    AllReports(*again);
    EXPECT_EQ(again->packed(), PackHere(Text(4000, 42), 2).packed);
}

TEST_F(PackAheadTest, WorkersAreJoinedWhenItGoesEvenInTheMiddleOfAPacking) {
    AddFile("big", Text(4000000, 50));
    AddFile("big2", Text(4000000, 51));
    {
        PackAhead ahead(paths, 3, true, 9);
        EXPECT_EQ(ahead.workers(), 3);
        EXPECT_EQ(PackThreadsOnceThere(3, std::chrono::seconds(10)), 3);
        ASSERT_TRUE(reads.WaitFor(paths[0], kPatience));
    }
    EXPECT_EQ(PackThreadsOnceThere(0), 0);
    PackAhead cancelled(paths, 2, true, 9);
    cancelled.Cancel();
    EXPECT_EQ(PackThreadsOnceThere(0), 0);
    EXPECT_EQ(cancelled.Take(0, 9, StampOf(paths[0])), nullptr);
}

// Cancel ends every packing, also one the run has taken: the run is ending, and nobody waits
// for the rest of it. A packing cancelled in the middle gives nothing packed.
TEST_F(PackAheadTest, CancelEndsAPackingTheRunHolds) {
    AddFile("big", Text(4000000, 52));
    PackAhead ahead(paths, 1, true, 9);
    ahead.Reach(0, true, 9);
    const auto packing = TakeRead(ahead, 0, 9);
    ASSERT_NE(packing, nullptr);
    uint32_t s = 0;
    uint32_t d = 0;
    ASSERT_TRUE(packing->NextReport(s, d));
    ahead.Cancel();
    AllReports(*packing);
    EXPECT_EQ(packing->packed(), 0u);
}

// Once cancelled, nothing is handed over to the workers, which are gone: a packing given back
// then frees its buffers at once, and a descriptor is closed by the caller.
TEST_F(PackAheadTest, AfterCancelNothingIsHandedOver) {
    AddFile("f0", Text(3000, 53));
    AddFile("f1", Text(3000, 54));
    PackAhead ahead(paths, 2, true, 9);
    ahead.Reach(0, true, 9);
    auto packing = TakeRead(ahead, 0, 9);
    ASSERT_NE(packing, nullptr);
    AllReports(*packing);
    ahead.Cancel();
    packing.reset();
    EXPECT_EQ(ahead.handedOver(), 0u);
    const sys::FileHandle fd = sys::OpenForReading(paths[1]);
    ASSERT_NE(fd, sys::kNoFile);
    EXPECT_FALSE(ahead.CloseLater(fd));
    sys::Close(fd);
}

// The descriptors this process holds on files made in `folder`, by the names they were made
// under. Windows deletes a backfile as it is closed and leaves it its name until then, so
// there the folder's names tell.
std::vector<std::string> OpenIn(const std::string& folder) {
    std::vector<std::string> open;
#if defined(_WIN32)
    sys::ListFolder(folder, open);
#else
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string to = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && to.starts_with(folder + "/")) {
            open.push_back(to.substr(folder.size() + 1));
        }
    }
#endif
    return open;
}

std::string Contents(sys::FileHandle fd) {
    std::string bytes(1 << 16, '\0');
    int64_t n = -1;
    if (sys::Rewind(fd)) {
        n = sys::Read(fd, bytes.data(), bytes.size());
    }
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// A backfile ordered for a packed file is made by a worker under the number drawn for it and
// the file's name, bears no name once the order is collected, holds the stream, and goes with
// whatever ends the order; nothing is left in the folder or open.
TEST_F(PackAheadTest, OrderedBackfileHoldsTheStreamOrGoesWithItsOrder) {
    enum class End { kCollect, kCollectOther, kCallOff, kDestroy };
    struct Case {
        const char* name;
        bool folderThere;
        End end;
        PackAhead::Ordered expected;
    };
    const Case cases[] = {
        {"collected for its stream", true, End::kCollect, PackAhead::Ordered::kMade},
        {"collected for another stream", true, End::kCollectOther, PackAhead::Ordered::kNone},
        {"called off", true, End::kCallOff, PackAhead::Ordered::kNone},
        {"gone with the packing ahead", true, End::kDestroy, PackAhead::Ordered::kNone},
        {"folder missing", false, End::kCollect, PackAhead::Ordered::kFailed},
    };
    const std::string bytes = Text(5000, 60);
    const HerePacking here = PackHere(bytes, 9);
    ASSERT_GT(here.packed, 0u);
    AddFile("f.txt", bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scratch = tmp / (std::string("scratch") + std::to_string(&c - cases));
        if (c.folderThere) {
            tmp.Folder(scratch.substr(tmp.path().size() + 1));
        }
        auto ahead = std::make_unique<PackAhead>(paths, 2, true, 9);
        int draws = 0;
        const auto draw = [&draws] {
            ++draws;
            return uint32_t{4242};
        };
        // The order is taken once the packing is done and a worker looks out for the run,
        // which it does while the run moves on quickly.
        const auto orderSoon = [&] {
            for (const auto until = std::chrono::steady_clock::now() + kPatience;
                 std::chrono::steady_clock::now() < until;) {
                ahead->Reach(0, true, 9);
                if (ahead->OrderBackfile(0, 9, scratch + "/", "f.txt", draw)) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(orderSoon());
        EXPECT_EQ(draws, 1);
        EXPECT_FALSE(ahead->OrderBackfile(0, 9, scratch + "/", "f.txt", draw)) << "one at a time";
        ahead->AwaitBackfileUnnamed();
        if (c.folderThere) {
#if defined(_WIN32)
            // It goes as it is closed; until then it bears the name it was made under.
            EXPECT_EQ(OpenIn(scratch), std::vector<std::string>{"4242f.txt"});
#else
            EXPECT_TRUE(std::filesystem::is_empty(scratch));
#endif
        }
        Backfile backfile;
        switch (c.end) {
            case End::kCollect:
            case End::kCollectOther: {
                const std::string stream = c.end == End::kCollect ? here.stream : here.stream + "x";
                EXPECT_EQ(ahead->CollectBackfile(reinterpret_cast<const uint8_t*>(stream.data()),
                                                 static_cast<uint32_t>(stream.size()), backfile),
                          c.expected);
                break;
            }
            case End::kCallOff:
                ahead->CallOffBackfile();
                break;
            case End::kDestroy:
                ahead.reset();
                break;
        }
        if (c.expected == PackAhead::Ordered::kMade) {
            ASSERT_GE(backfile.fd(), 0);
            EXPECT_EQ(backfile.path(), scratch + "/4242f.txt");
            EXPECT_EQ(Contents(backfile.fd()), here.stream);
#if defined(_WIN32)
            EXPECT_EQ(OpenIn(scratch), std::vector<std::string>{"4242f.txt"});
#else
            EXPECT_EQ(OpenIn(scratch), std::vector<std::string>{"4242f.txt (deleted)"});
#endif
            backfile.Remove();
        } else {
            EXPECT_LT(backfile.fd(), 0);
        }
        if (ahead) {
            // Another level or a row not packed is never ordered, and draws nothing.
            for (int i = 0; i < 50; ++i) {
                ahead->Reach(0, true, 9);
                EXPECT_FALSE(ahead->OrderBackfile(0, 8, scratch + "/", "f.txt", draw));
                EXPECT_FALSE(ahead->OrderBackfile(5, 9, scratch + "/", "f.txt", draw));
            }
            EXPECT_EQ(draws, 1);
            // An order for what can be ordered is taken again once the last one is closed.
            ASSERT_TRUE(orderSoon());
            ahead->CallOffBackfile();
        }
        ahead.reset();
        EXPECT_TRUE(OpenIn(scratch).empty());
        if (c.folderThere) {
            EXPECT_TRUE(std::filesystem::is_empty(FsPath(scratch)));
        }
    }
}

}  // namespace
}  // namespace dumfr::testing
