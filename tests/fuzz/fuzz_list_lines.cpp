// The two splitters of user texts. A list file's lines: what LoadList makes rows of is every
// run of bytes between line ends, and saving those rows and loading them again gives the same
// rows. A dropped text that names nothing: its pieces, split again and again as AddPath does,
// always come to an end.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "fakes/fake_shell.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/list_file.h"

namespace {

bool EndsALine(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

const std::string& Sandbox() {
    static const std::string folder = [] {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/dumfr_fuzz_lists_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            __builtin_trap();
        }
        return pattern;
    }();
    // The fuzzer ends through exit(), so the folder goes with it.
    static const bool removedAtExit = [] {
        std::atexit([] {
            for (const char* name : {"/in.lst", "/saved.lst"}) {
                ::unlink((folder + name).c_str());
            }
            ::rmdir(folder.c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

void CheckListLines(std::string_view bytes) {
    const std::vector<std::string> lines = dumfr::SplitListLines(bytes);
    std::string joined;
    std::string kept;
    for (const std::string& line : lines) {
        if (line.empty()) {
            __builtin_trap();
        }
        for (char c : line) {
            if (EndsALine(c)) {
                __builtin_trap();
            }
        }
        joined += line;
        kept += line + "\r\n";
    }
    std::string without;
    size_t runs = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!EndsALine(bytes[i])) {
            without += bytes[i];
            runs += i == 0 || EndsALine(bytes[i - 1]);
        }
    }
    if (joined != without || lines.size() != runs || dumfr::SplitListLines(kept) != lines) {
        __builtin_trap();
    }

    // Through the files: load, save, load again.
    const std::string list = Sandbox() + "/in.lst";
    const std::string saved = Sandbox() + "/saved.lst";
    if (!dumfr::WriteFileAtomically(list, bytes)) {
        __builtin_trap();
    }
    dumfr::FileListState state;
    dumfr::testing::FakeShell shell;
    shell.AnswerOpen({list});
    dumfr::LoadList(state, shell);
    std::vector<std::string> rows;
    for (int i = 0; i < dumfr::EntryCount(state); ++i) {
        rows.push_back(dumfr::EntryPath(state, i));
    }
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        // A line that names a file of 2 GiB or more is named in a message instead.
        if (dumfr::PathSize(line) < int64_t{1} << 31) {
            expected.push_back(line);
        }
    }
    if (rows != expected) {
        __builtin_trap();
    }
    ::unlink(saved.c_str());
    if (rows.empty()) {
        return;
    }
    shell.AnswerSave(saved);
    dumfr::SaveList(state, shell);
    std::string written;
    for (const std::string& row : rows) {
        written += row + "\r\n";
    }
    std::string read;
    if (!dumfr::ReadWholeFile(saved, read) || read != written) {
        __builtin_trap();
    }
}

// AddPath splits a text that names nothing and tries each piece, which may split again.
void CheckJoinedPaths(const std::string& text) {
    std::vector<std::string> pending{text};
    size_t visited = 0;
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const std::vector<std::string> pieces = dumfr::SplitJoinedPaths(current);
        size_t colons = 0;
        for (char c : current) {
            colons += c == ':';
        }
        if (pieces.size() > colons) {
            __builtin_trap();
        }
        for (const std::string& piece : pieces) {
            if (piece.size() >= current.size() || piece.compare(0, 2, current, 0, 2) != 0) {
                __builtin_trap();
            }
            pending.push_back(piece);
        }
        // Far more than any text of this length can give if the splitting is sound.
        if (++visited > 64 * (text.size() + 1)) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        CheckJoinedPaths(std::string(bytes));
    } else {
        CheckListLines(bytes);
    }
    return 0;
}
