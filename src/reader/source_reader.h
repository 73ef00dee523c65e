// Reading a generated PureBasic source back: its file blocks, found by their structure.
//
// A file block is a procedure "Extract_" + label with two parameters whose body names the
// file in its CreateFile lines and ends in a DataSection of this shape:
//
//   StartID:                 label read by "Restore startID"
//   Data.l LENGTH            the file's length
//   Data.b FLAG              1: a packed stream is stored, 0: the file itself
//   FileID:                  first stored byte
//   Data.l V, V, ...         the stored bytes as signed little-endian 32-bit values
//   (or one IncludeBinary "PATH" line instead of the Data.l lines)
//   EndeID:
//   EndDataSection
//
// Keywords and labels are matched without regard to case, ";" starts a comment outside
// double quotes, blanks and tabs around a statement do not count, lines end in LF or CR LF.
// Whatever stands outside the file blocks (banner, Extract_All, Delete_All, the dialog, code
// added by hand) is passed over. Texts are Windows-1252 bytes as the source holds them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace dumfr {

enum class BlockKind {
    kUnknown,        // the block is damaged before its flag line
    kStored,         // the file's own bytes as Data.l lines
    kPacked,         // a packed stream as Data.l lines
    kIncludeBinary,  // an IncludeBinary line; the bytes are not in the source
};

// What is wrong with a block: at one line (line > 0) or with the block as a whole.
struct BlockProblem {
    int64_t line = 0;
    std::string text;  // English, plain ASCII apart from quoted names (UTF-8)
};

struct SourceBlock {
    int number = 0;     // 1-based, in source order
    int64_t line = 0;   // the Procedure line
    std::string label;  // after "Extract_"
    std::string fileName;
    BlockKind kind = BlockKind::kUnknown;
    int64_t length = -1;  // the length line; -1 when not read
    int64_t stored = -1;  // bytes between the File and Ende labels that belong to the stream
    std::string includePath;
    std::optional<BlockProblem> problem;
};

// "line 412: Data.l value out of range" or "block 3: the data ends before its length".
std::string DescribeProblem(const SourceBlock& block);

struct SourceSummary {
    int blocks = 0;
    // The banner line this program writes ("Diese Datei wurde mit Datenumformer") was seen.
    bool banner = false;
};

// Called once per block in source order. `stored` holds the block's stored stream (cut to
// block.stored bytes; empty for IncludeBinary and damaged blocks) and lives only during the
// call.
using BlockVisitor = std::function<void(const SourceBlock& block, std::span<const uint8_t> stored)>;

// Reads a source that comes in pieces: Feed takes its bytes in order, cut anywhere, End tells
// that it is complete. Memory stays at the values of one block and a line that a piece cuts
// (of a line longer than 16 MiB nothing is kept: no statement of a block is that long).
// Never fails as a whole: damage is reported per block.
class SourceReader {
  public:
    explicit SourceReader(BlockVisitor visit);
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    ~SourceReader();
    void Feed(std::string_view piece);
    SourceSummary End();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads every file block of `text`.
SourceSummary ReadSource(std::string_view text, const BlockVisitor& visit);

// Reads the source file in pieces of 1 MiB, so that memory does not grow with the source. When
// reading fails (`read` tells why), the blocks seen so far have been visited and the rest is
// not: a block that the failure cut is not reported as damaged.
SourceSummary ReadSourceFile(const std::string& nativePath, const BlockVisitor& visit,
                             ReadResult& read);

}  // namespace dumfr
