// `dumfr pack` and `dumfr unpack`: packed streams as UnpackMemory reads them, from and to files.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "cli/verbs.h"
#include "packer/packer.h"

namespace dumfr {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kPackUsage[] =
    "usage: dumfr pack [--level N] IN OUT\n"
    "\n"
    "Packs the file IN into the packed stream OUT, as PureBasic's UnpackMemory reads it.\n"
    "N is the pack level 0 to 9 (window of 1 KiB to 64 KiB); the default is 9.\n"
    "Fails, and writes nothing, when the data does not get smaller.\n";

constexpr char kUnpackUsage[] =
    "usage: dumfr unpack IN OUT\n"
    "\n"
    "Unpacks the packed stream IN into OUT, checking it on the way.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "dumfr: %s\n", message.c_str());
    return kExitFailed;
}

int UsageError(const std::string& message, const char* usage) {
    std::fprintf(stderr, "dumfr: %s\n%s", message.c_str(), usage);
    return kExitUsage;
}

bool IsHelp(const char* arg) {
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

// The output replaces a file of that name whole or not at all.
bool WriteOutput(const std::string& path, const uint8_t* data, size_t size) {
    int error = 0;
    if (WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size),
                            &error)) {
        return true;
    }
    Fail("cannot write " + path + ": " + std::strerror(error));
    return false;
}

bool ParseLevel(const std::string& text, int& level) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') {
        return false;
    }
    level = text[0] - '0';
    return true;
}

}  // namespace

int PackMain(int argc, char** argv) {
    int level = 9;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (IsHelp(argv[i])) {
            std::fputs(kPackUsage, stdout);
            return kExitOk;
        }
        if (arg == "--level" || arg == "-l") {
            if (i + 1 >= argc) {
                return UsageError("--level needs a value from 0 to 9", kPackUsage);
            }
            arg = std::string("--level=") + argv[++i];
        }
        if (arg.rfind("--level=", 0) == 0) {
            std::string value = arg.substr(8);
            if (!ParseLevel(value, level)) {
                return UsageError("the level must be a number from 0 to 9, not \"" + value + "\"",
                                  kPackUsage);
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            return UsageError("unknown option " + arg, kPackUsage);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) {
                operands.push_back(argv[i]);
            }
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        return UsageError("pack needs an input and an output file", kPackUsage);
    }
    const std::string& inPath = operands[0];
    const std::string& outPath = operands[1];

    std::vector<uint8_t> data;
    if (const ReadResult read = ReadWholeFile(inPath, data); !read) {
        return Fail(DescribeReadFailure(inPath, read));
    }
    if (data.empty()) {
        return Fail(inPath + " is empty; there is nothing to pack");
    }
    if (data.size() > 0xFFFFFFFFu - 16) {
        return Fail(inPath + " is too large to pack (the limit is 4 GiB)");
    }
    std::vector<uint8_t> packed;
    try {
        packed.resize(PackBound(uint32_t(data.size())));
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to pack " + inPath);
    }
    uint32_t n =
        PackBuffer(data.data(), packed.data(), uint32_t(data.size()), level, packed.size());
    if (n == 0) {
        return Fail(inPath + " does not get smaller when packed; nothing written");
    }
    if (!WriteOutput(outPath, packed.data(), n)) {
        return kExitFailed;
    }
    return kExitOk;
}

int UnpackMain(int argc, char** argv) {
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (IsHelp(argv[i])) {
            std::fputs(kUnpackUsage, stdout);
            return kExitOk;
        }
        if (arg == "--") {
            for (++i; i < argc; ++i) {
                operands.push_back(argv[i]);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg, kUnpackUsage);
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        return UsageError("unpack needs an input and an output file", kUnpackUsage);
    }
    const std::string& inPath = operands[0];
    const std::string& outPath = operands[1];

    std::vector<uint8_t> stream;
    if (const ReadResult read = ReadWholeFile(inPath, stream); !read) {
        return Fail(DescribeReadFailure(inPath, read));
    }
    if (stream.size() < kPackHeaderSize || stream[0] != 'J' || stream[1] != 'C') {
        return Fail(inPath + " is not a packed stream (it does not start with \"JC\")");
    }
    uint32_t size = PackedUnpackedSize(stream.data(), stream.size());
    if (size == 0) {
        return Fail(inPath + " names no data to unpack; nothing written");
    }
    std::vector<uint8_t> data;
    try {
        data.resize(size);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory to unpack " + inPath + " (" + std::to_string(size) +
                    " bytes)");
    }
    if (UnpackBufferChecked(stream.data(), stream.size(), data.data(), data.size()) != size) {
        return Fail(inPath + " is damaged: it does not unpack to the " + std::to_string(size) +
                    " bytes its header names; nothing written");
    }
    if (!WriteOutput(outPath, data.data(), data.size())) {
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace dumfr
