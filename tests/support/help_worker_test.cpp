#include "support/help_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "filelist/temp_folder.h"
#include "support/documents.h"

namespace dumfr {
namespace {

using testing::FsPath;
using testing::TempFolder;

bool Exists(const std::string& path) {
    return std::filesystem::exists(FsPath(path));
}

std::string Read(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records what it was asked to open and what the file held at that moment.
class RecordingOpener : public DocumentOpener {
  public:
    void Open(const std::string& nativePath) override {
        std::lock_guard<std::mutex> lock(mutex);
        opened = nativePath;
        // Read here, during the call, because the page is expected to be gone once ShowHelp
        // returns.
        contents = Read(nativePath);
        done.notify_all();
    }
    std::mutex mutex;
    std::condition_variable done;
    std::string opened;
    std::string contents;
};

TEST(ShowHelp, WritesOpensAndDeletesThePage) {
    TempFolder tmp;
    RecordingOpener opener;
    ShowHelp(opener, tmp.path() + "/", std::chrono::milliseconds(0));
    // The folder's own separator is kept; none is added.
    EXPECT_EQ(opener.opened, tmp.path() + "/Datenumformer.html");
    EXPECT_EQ(opener.contents, std::string(ExtractDocument(Document::kHelpPage)->bytes()));
    EXPECT_FALSE(Exists(tmp / "Datenumformer.html"));
}

TEST(ShowHelp, ShowsAnExistingPageInsteadAndDeletesItAfterwards) {
    TempFolder tmp;
    tmp.File("Datenumformer.html", "<html>alt</html>");
    RecordingOpener opener;
    ShowHelp(opener, tmp.path(), std::chrono::milliseconds(0));
    EXPECT_EQ(opener.contents, "<html>alt</html>");
    EXPECT_FALSE(Exists(tmp / "Datenumformer.html"));
}

TEST(ShowHelp, WorkerRunsDetachedAndTheProgramEndCanRemoveThePage) {
    TempFolder tmp;
    auto opener = std::make_shared<RecordingOpener>();
    // The 60-second delay outlasts the 10-second wait below, so the page should still exist when
    // RemoveHelpPage is called.
    StartHelpWorker(opener, tmp.path(), std::chrono::milliseconds(60000));
    {
        std::unique_lock<std::mutex> lock(opener->mutex);
        // The predicate is tested before waiting, so an Open that ran earlier is not missed.
        ASSERT_TRUE(opener->done.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return !opener->opened.empty(); }));
    }
    EXPECT_TRUE(Exists(tmp / "Datenumformer.html"));
    RemoveHelpPage(tmp.path());
    EXPECT_FALSE(Exists(tmp / "Datenumformer.html"));
}

TEST(ShowHelp, UnwritableFolderIsSilent) {
    TempFolder tmp;
    RecordingOpener opener;
    ShowHelp(opener, tmp / "missing", std::chrono::milliseconds(0));
    // The opener is still called with the path although no page could be written there.
    EXPECT_EQ(opener.opened, tmp / "missing/Datenumformer.html");
    EXPECT_TRUE(opener.contents.empty());
}

}  // namespace
}  // namespace dumfr
