// `dumfr pack` and `dumfr unpack`: packed streams as UnpackMemory reads them, from and to files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "cli/options.h"
#include "cli/verbs.h"
#include "packer/packer.h"

namespace dumfr {
namespace {

const OptionTable kPackCommand{
    "pack",
    "IN OUT",
    "Packs the file IN into the packed stream OUT, as PureBasic's UnpackMemory reads\n"
    "it. Level 1 searches a window of 1 KiB for repeats, level 10 one of 64 KiB.\n"
    "Fails, and writes nothing, when the data does not get smaller. \"-\" as IN or\n"
    "OUT is standard input or output.\n",
    {
        kLevelOption,
    }};

const OptionTable kUnpackCommand{"unpack",
                                 "IN OUT",
                                 "Unpacks the packed stream IN into OUT, checking it on the way.\n"
                                 "\"-\" as IN or OUT is standard input or output.\n",
                                 {}};

// Stufe 1 packs with the smallest window of the packer (its level 0), Stufe 10 with the largest.
// The largest input a stream can carry, with room for its header.
constexpr uint64_t kLargestInput = 0xFFFFFFFFu - 16;

int PackerLevel(int stufe) {
    return stufe - 1;
}

int Fail(const char* verb, const std::string& message) {
    std::fprintf(stderr, "dumfr %s: error: %s\n", verb, message.c_str());
    return kExitFailed;
}

// How an operand is named in messages.
std::string Shown(const std::string& path, bool input) {
    if (input ? NamesStandardInput(path) : NamesStandardOutput(path)) {
        return input ? "standard input" : "standard output";
    }
    return path;
}

// The input, from a file or standard input; a failure is told.
bool ReadInput(const char* verb, const std::string& path, std::vector<uint8_t>& data) {
    if (NamesStandardInput(path)) {
        if (const ReadResult read = ReadToEnd(sys::StandardInput(), data, kLargestInput); !read) {
            Fail(verb, DescribeReadFailure("standard input", read));
            return false;
        }
        return true;
    }
    if (const ReadResult read = ReadWholeFile(path, data); !read) {
        Fail(verb, DescribeReadFailure(path, read));
        return false;
    }
    return true;
}

// Standard output takes the data as they are; it cannot be replaced whole, so a failure on the
// way leaves what was written.
bool WriteStandardOutput(const char* verb, const uint8_t* data, size_t size) {
    std::fflush(stdout);
    if (sys::WriteAll(sys::StandardOutput(), data, size)) {
        return true;
    }
    Fail(verb, "cannot write to standard output: " + sys::ErrorText(sys::LastError()));
    return false;
}

// The output replaces a file of that name whole or not at all.
bool WriteOutput(const char* verb, const std::string& path, const uint8_t* data, size_t size) {
    if (NamesStandardOutput(path)) {
        return WriteStandardOutput(verb, data, size);
    }
    int error = 0;
    if (WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size),
                            &error)) {
        return true;
    }
    Fail(verb, "cannot write " + path + ": " + sys::ErrorText(error));
    return false;
}

// The output must not be the input under another name: replacing it would lose the input.
bool OutputIsTheInput(const std::string& inPath, const std::string& outPath) {
    return !NamesStandardInput(inPath) && !NamesStandardOutput(outPath) &&
           SameFile(inPath, outPath);
}

}  // namespace

int PackMain(int argc, char** argv) {
    ParsedArgs args;
    if (std::optional<int> status = ParseCommandLine(kPackCommand, argc, argv, args)) {
        return *status;
    }
    const std::optional<int> level = LevelOption(kPackCommand, args);
    if (!level) {
        return kExitUsage;
    }
    const std::vector<std::string> operands = args.Operands();
    if (operands.size() != 2) {
        return UsageError(kPackCommand, "pack needs an input and an output file");
    }
    const std::string& inPath = operands[0];
    const std::string& outPath = operands[1];
    const std::string in = Shown(inPath, true);
    if (OutputIsTheInput(inPath, outPath)) {
        return Fail("pack", "the output " + outPath + " is the input; nothing written");
    }
    // Too large is told before a byte is read.
    if (sys::Status st; !NamesStandardInput(inPath) && sys::PathStatus(inPath, st) &&
                        st.kind == sys::Kind::kFile && st.size > kLargestInput) {
        return Fail("pack", inPath + " is too large to pack (the limit is 4 GiB)");
    }

    std::vector<uint8_t> data;
    if (!ReadInput("pack", inPath, data)) {
        return kExitFailed;
    }
    if (data.empty()) {
        return Fail("pack", in + " is empty; there is nothing to pack");
    }
    if (data.size() > kLargestInput) {
        return Fail("pack", in + " is too large to pack (the limit is 4 GiB)");
    }
    const uint32_t length = uint32_t(data.size());
    const int packerLevel = PackerLevel(*level);
    // The packed stream goes into the new file as it becomes final, so it is never held whole:
    // memory stays at the input and the packer's tables. When the data does not pay, the file
    // is dropped and nothing is written. A device or a pipe takes every write at once, so for
    // those the stream is kept until it is known to pay. An output that can't be made is told
    // before any packing; a write that fails is told once the packing is done.
    const bool toStandardOutput = NamesStandardOutput(outPath);
    OutputFile out;
    if (!toStandardOutput && !out.Create(outPath)) {
        return Fail("pack", "cannot write " + outPath + ": " + sys::ErrorText(out.error()));
    }
    uint32_t n = 0;
    if (toStandardOutput || out.in_place()) {
        // Left uninitialised: only the words the packer stores are ever touched, so memory
        // grows with the packed stream, not with the bound.
        size_t bound = PackBound(length);
        std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[bound]);
        if (packed == nullptr) {
            return Fail("pack", "not enough memory to pack " + in);
        }
        n = PackBuffer(data.data(), packed.get(), length, packerLevel, bound);
        if (n != 0 && toStandardOutput) {
            return WriteStandardOutput("pack", packed.get(), n) ? kExitOk : kExitFailed;
        }
        if (n != 0) {
            out.Write(packed.get(), n);
        }
    } else {
        // A write that fails is remembered by the file and told once the packing is done.
        n = PackToSink(data.data(), length, packerLevel, [&out](const uint8_t* bytes, size_t size) {
            out.Write(bytes, size);
            return true;
        });
    }
    if (n == 0) {
        out.Discard();
        return Fail("pack", in + " does not get smaller when packed; nothing written");
    }
    if (!out.Close()) {
        return Fail("pack", "cannot write " + outPath + ": " + sys::ErrorText(out.error()));
    }
    return kExitOk;
}

int UnpackMain(int argc, char** argv) {
    ParsedArgs args;
    if (std::optional<int> status = ParseCommandLine(kUnpackCommand, argc, argv, args)) {
        return *status;
    }
    const std::vector<std::string> operands = args.Operands();
    if (operands.size() != 2) {
        return UsageError(kUnpackCommand, "unpack needs an input and an output file");
    }
    const std::string& inPath = operands[0];
    const std::string& outPath = operands[1];
    const std::string in = Shown(inPath, true);
    if (OutputIsTheInput(inPath, outPath)) {
        return Fail("unpack", "the output " + outPath + " is the input; nothing written");
    }

    std::vector<uint8_t> stream;
    if (!ReadInput("unpack", inPath, stream)) {
        return kExitFailed;
    }
    if (stream.size() < kPackHeaderSize || stream[0] != 'J' || stream[1] != 'C') {
        return Fail("unpack", in + " is not a packed stream (it does not start with \"JC\")");
    }
    uint32_t size = PackedUnpackedSize(stream.data(), stream.size());
    if (size == 0) {
        return Fail("unpack", in + " names no data to unpack; nothing written");
    }
    // The output grows as the stream really produces it, so a header that claims far more
    // than the stream holds costs no memory. Left uninitialised: the decoder writes every byte
    // it gives, so the buffer need not be cleared first.
    std::unique_ptr<uint8_t[]> data;
    auto reserve = [&data](size_t n) -> uint8_t* {
        data.reset();
        data.reset(new (std::nothrow) uint8_t[n]);
        return data.get();
    };
    uint32_t produced = 0;
    UnpackStatus status = UnpackBufferGrowing(stream.data(), stream.size(), reserve, produced);
    if (status == UnpackStatus::OutOfMemory) {
        return Fail("unpack",
                    "not enough memory to unpack " + in + " (" + std::to_string(size) + " bytes)");
    }
    if (status != UnpackStatus::Unpacked) {
        return Fail("unpack", in + " is damaged: it does not unpack to the " +
                                  std::to_string(size) +
                                  " bytes its header names; nothing written");
    }
    if (!WriteOutput("unpack", outPath, data.get(), produced)) {
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace dumfr
