// What the list check and a generation run tell the person who started them, as values. The
// window words them in German (german_report.h), the command line in English.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dumfr {

enum class Outcome {
    // Failures: what was asked is not done, or (kNamesLeftOut) not wholly. Each of the others
    // ends the operation it happens in; an earlier output stays as it was.
    kNoFiles,                // the list has no rows
    kCannotCreateOutput,     // path: the output
    kCannotWriteOutput,      // path: the output (a full disk, a file-size limit)
    kOutputIsASource,        // path: the output, which is also one of the rows
    kNameBreaksSource,       // path: a row whose name holds a double quote or a control character
    kNameWindowsCannotHold,  // path: a row whose file name no file on Windows can have
    kCannotOpenSource,       // path: the row's file
    kCannotReadSource,       // path: the row's file, which changed or failed while it was read
    kSourceTooLarge,         // path: the row's file, of 2 GiB or more
    kNotEnoughMemory,        // path: the output; memory ran out on the way
    kListEmpty,              // a list without rows is not saved
    kListNotSaved,           // path: the list file, which could not be made
    kListNotFullySaved,      // path: the list file, whose writing failed; an earlier one stays
    kNamesLeftOut,           // names: what an adding operation could not take (the rest is added)
    // Notices: the run goes on.
    kBackfileNotCreated,   // path: the row's file, whose packed data is then written from memory
    kMissingFileRemoved,   // path: a row whose file does not exist (or is a folder); it is removed
    kRepeatedNameLeftOut,  // path: a row whose file name repeats an earlier row's; it is removed
    kLabelMadeUnique,      // path: a row whose label repeats an earlier one's; label: its own
};

// Names an adding operation could not take, as the file system has them.
struct LeftOutNames {
    std::vector<std::string> unrepresentable;  // names Windows-1252 cannot hold
    std::vector<std::string> tooLarge;         // files of 2 GiB or more
    bool Empty() const { return unrepresentable.empty() && tooLarge.empty(); }

    bool operator==(const LeftOutNames&) const = default;
};

// Paths of rows are Windows-1252 text as the rows hold them; the output path and the path of a
// list file are native.
struct Report {
    Outcome outcome;
    std::string path;
    LeftOutNames names = {};
    int error = 0;  // why the output could not be made or written (errno); 0 when not known
    std::string label = {};  // the procedure label a notice is about

    bool operator==(const Report&) const = default;
};

bool IsFailure(Outcome outcome);

// The step of a generation run that one of its files is in.
enum class FilePhase { kPacking, kWriting };

struct FileProgress {
    int fileNumber = 0;  // 1-based
    int fileCount = 0;
    float percent = 0.0f;  // fileNumber / fileCount * 100 in single precision
    std::string fileName;  // the file-name part of the row's path, Windows-1252
    FilePhase phase = FilePhase::kWriting;

    bool operator==(const FileProgress&) const = default;
};

// The three passes of the list check.
enum class CheckPhase { kMissingFiles, kFindingRepeats, kRemovingRepeats };

struct CheckProgress {
    CheckPhase phase = CheckPhase::kMissingFiles;
    bool begins = false;   // the pass starts; percent is 0
    float percent = 0.0f;  // of the pass, in single precision

    bool operator==(const CheckProgress&) const = default;
};

// The end of a completed run.
struct RunSummary {
    bool dataSection = true;  // DataSection mode (with pack figures) or IncludeBinary
    int files = 0;            // rows of the list now
    int64_t totalBytes = 0;
    int64_t packedBytes = 0;
    float packRatio = 0.0f;  // packed / total * 100; 0 when nothing was packed
    float savedKB = 0.0f;    // (total - packed) / 1000; 0 when packRatio is 0

    bool operator==(const RunSummary&) const = default;
};

class RunReport {
  public:
    virtual ~RunReport() = default;

    virtual void Tell(const Report& report) = 0;
    // Before a file is packed, and before its data lines are written.
    virtual void FileStep(const FileProgress& step) = 0;
    // A step of the list check; the window shows it with ShowStatus, so it also takes an event.
    virtual void CheckStep(const CheckProgress& step) = 0;
    virtual void Finished(const RunSummary& summary) = 0;
};

}  // namespace dumfr
