#include "cli/generate_verb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "base/path_parts.h"
#include "cli/depfile.h"
#include "cli/english_report.h"
#include "cli/generate_options.h"
#include "cli/input_collection.h"
#include "cli/terminal_output.h"
#include "filelist/entries.h"
#include "filelist/file_list_state.h"
#include "generator/generation_run.h"
#include "generator/generator_state.h"
#include "support/documents.h"

namespace dumfr {
namespace {

void OnInterrupt() {
    g_interrupted = true;
}

// Ctrl-C ends the run as a stop click would, with the output left as it was; a file-size limit
// then fails the write instead of killing us with a partial output.
void CatchInterrupts() {
    sys::CatchInterrupts(OnInterrupt);
}

// The dependency file must be a file of its own: writing it over an input would destroy that
// input, and over the source would lose one of the two.
bool DepfileStandsAlone(const std::string& depfile, const std::string& output,
                        const std::vector<std::string>& inputs) {
    if (sys::AbsolutePath(depfile) == sys::AbsolutePath(output) || SameFile(depfile, output)) {
        std::fprintf(stderr, "dumfr generate: error: the dependency file %s is the output\n",
                     depfile.c_str());
        return false;
    }
    // Only a dependency file that is there already can be one of the inputs.
    sys::Status own;
    if (!sys::PathStatus(depfile, own) || own.id == sys::FileId{}) {
        return true;
    }
    for (const std::string& input : inputs) {
        sys::Status st;
        if (sys::PathStatus(input, st) && st.id == own.id) {
            std::fprintf(stderr,
                         "dumfr generate: error: the dependency file %s is one of the inputs\n",
                         depfile.c_str());
            return false;
        }
    }
    return true;
}

// Everything the source is made from: the files of its rows, then the list files and folders.
std::vector<std::string> Dependencies(const FileListState& list, const CollectedInputs& c) {
    std::vector<std::string> inputs;
    for (int i = 0; i < EntryCount(list); ++i) {
        inputs.push_back(ToNativePath(EntryPath(list, i)));
    }
    inputs.insert(inputs.end(), c.watched.begin(), c.watched.end());
    return inputs;
}

// Refused before anything is written, so a build never gets a source without its rules.
bool DependenciesCanBeWritten(const std::string& output, const std::vector<std::string>& inputs) {
    std::string bad;
    if (DependencyRules(output, inputs, &bad)) {
        return true;
    }
    std::fprintf(stderr,
                 "dumfr generate: error: the name '%s' cannot be written into a dependency file "
                 "(Make can't read it back)\n",
                 bad.c_str());
    return false;
}

// A source for standard output is made as a file of its own in the temporary folder, under a
// name taken for it alone, and goes out only when it is complete: a failed run writes nothing
// there. The file is removed on every way out.
class StandardOutputSource {
  public:
    ~StandardOutputSource() {
        if (!path_.empty()) {
            sys::Remove(path_);
        }
    }
    // Takes a name; false (told) when no file can be made in the temporary folder.
    bool Reserve() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string path = sys::TemporaryName(sys::ScratchFolder()) + ".pb";
            const sys::FileHandle file = sys::CreateNewFile(path);
            if (file != sys::kNoFile) {
                sys::Close(file);
                path_ = path;
                return true;
            }
            if (sys::LastError() != EEXIST) {
                break;
            }
        }
        std::fprintf(stderr,
                     "dumfr generate: error: cannot make a file in the temporary folder %s: %s\n",
                     sys::ScratchFolder().c_str(), sys::ErrorText(sys::LastError()).c_str());
        return false;
    }
    const std::string& path() const { return path_; }
    // Copies the finished source to standard output.
    bool Send() const {
        std::fflush(stdout);
        bool written = true;
        int error = 0;
        const ReadResult read = ReadInPieces(path_, size_t(1) << 20, [&](std::string_view piece) {
            if (written && !sys::WriteAll(sys::StandardOutput(), piece.data(), piece.size())) {
                written = false;
                error = sys::LastError();
            }
        });
        if (!read) {
            std::fprintf(stderr, "dumfr generate: error: %s\n",
                         DescribeReadFailure(path_, read).c_str());
            return false;
        }
        if (!written) {
            std::fprintf(stderr, "dumfr generate: error: cannot write to standard output: %s\n",
                         sys::ErrorText(error).c_str());
        }
        return written;
    }

  private:
    std::string path_;
};

}  // namespace

int GenerateMain(int argc, char** argv) {
    GenerateOptions options;
    if (std::optional<int> status = ParseGenerateOptions(argc, argv, options)) {
        return *status;
    }
    CatchInterrupts();
    if (options.includeBinary && options.packGiven) {
        std::fputs(
            "dumfr generate: warning: --pack does not apply to --mode includebinary; the "
            "files are not packed\n",
            stderr);
    }
    StandardOutputSource standardOutput;
    const bool toStandardOutput = NamesStandardOutput(options.output);
    if (toStandardOutput) {
        if (!standardOutput.Reserve()) {
            return kExitFailed;
        }
        options.output = standardOutput.path();
    }

    GeneratorState gen = options.seed ? GeneratorState(*options.seed) : GeneratorState();
    gen.packWorkers = options.jobs.value_or(DefaultPackWorkers());
    gen.target = options.target;
    const DialogTemplates templates = PrepareDialogTemplates();
    if (templates.pb39) {
        gen.dialog39 = templates.pb39->bytes();
    }
    if (templates.pb400) {
        gen.dialog400 = templates.pb400->bytes();
    }

    FileListState list;
    TerminalPorts ports(options);
    const CollectedInputs collected = CollectInputs(options, list, ports, ports, ports);
    if (collected.interrupted || g_interrupted) {
        std::fputs("dumfr generate: interrupted\n", stderr);
        return kExitInterrupted;
    }
    // A scan that could not read everything would embed fewer files than the tree holds.
    for (const std::string& name : collected.unreadable) {
        std::fprintf(stderr, "dumfr generate: %s: cannot read '%s'%s\n",
                     options.skipMissing ? "warning" : "error", name.c_str(),
                     options.skipMissing ? "; its files are left out" : "");
    }
    if (!collected.missing.empty() && !options.skipMissing) {
        for (const std::string& name : collected.missing) {
            std::fprintf(stderr, "dumfr generate: error: missing input %s\n", name.c_str());
        }
        return kExitFailed;
    }
    if (!collected.unreadable.empty() && !options.skipMissing) {
        return kExitFailed;
    }
    if (collected.problems > 0) {
        return kExitFailed;
    }
    // With --skip-missing missing files, and files whose names no file on Windows can have,
    // are left out here in one pass, each with a warning, in the order of the rows (the list
    // check would take a pass over all rows for each). The last missing one is left to the
    // check, so that a list it empties still gives a source, as in the window. Without the
    // option a missing file failed above and the run refuses such a name before anything is
    // written.
    if (options.skipMissing) {
        struct LeftOut {
            int row;
            std::string why;  // empty: the file is missing
        };
        std::vector<LeftOut> found;
        int lastMissing = -1;
        for (int i = 0; i < EntryCount(list); ++i) {
            const std::string path = EntryPath(list, i);
            if (PathSize(path) < 0) {
                found.push_back({i, {}});
                lastMissing = i;
            } else if (std::string why = options.target == TargetSystem::kWindows
                                             ? sys::WhyNotAWindowsName(FilePart(path))
                                             : std::string();
                       !why.empty()) {
                found.push_back({i, std::move(why)});
            }
        }
        std::vector<int> rows;
        for (const LeftOut& left : found) {
            if (left.row == lastMissing) {
                continue;
            }
            const std::string path = EntryPath(list, left.row);
            if (left.why.empty()) {
                ports.Tell({Outcome::kMissingFileRemoved, path});
            } else {
                std::fprintf(stderr,
                             "dumfr generate: warning: '%s' is left out: Windows cannot make a "
                             "file of that name (%s)\n",
                             ToNativePath(path).c_str(), left.why.c_str());
            }
            rows.push_back(left.row);
        }
        if (!rows.empty()) {
            RemoveEntries(list, rows);
        }
    }
    if (!options.depfile.empty() &&
        !DependenciesCanBeWritten(OutputFileName(options.output), Dependencies(list, collected))) {
        return kExitFailed;
    }
    if (!options.depfile.empty() &&
        !DepfileStandsAlone(options.depfile, OutputFileName(options.output),
                            Dependencies(list, collected))) {
        return kExitFailed;
    }

    if (!options.depfile.empty()) {
        // Both files are complete before either is put in place, the dependency file first: a
        // failure on the way leaves the earlier source and its rules as they were, and a source
        // never stands without the rules that make a build redo it.
        gen.beforeReplacingOutput = [&] {
            // The rows are those the list check left: the files the source carries.
            const std::optional<std::string> rules =
                DependencyRules(gen.outputPath, Dependencies(list, collected));
            int error = 0;
            if (rules && WriteFileAtomically(options.depfile, *rules, &error)) {
                return true;
            }
            const std::string why =
                rules ? "cannot write " + options.depfile + ": " + sys::ErrorText(error)
                      : "the dependency file cannot be written";
            ports.ClearBar();
            std::fprintf(stderr,
                         "dumfr generate: error: %s; an earlier source of that name stays as it "
                         "was\n",
                         why.c_str());
            ++ports.failures;
            return false;
        };
    }

    ports.phase = RunPhase::kGenerating;
    const bool complete = options.includeBinary
                              ? GenerateIncludeBinarySource(list, ports, ports, ports, gen)
                              : GenerateDataSectionSource(list, ports, ports, ports, gen);
    ports.ClearBar();
    if (!complete) {
        if (g_interrupted) {
            std::fputs("dumfr generate: interrupted; no output was left behind\n", stderr);
            return kExitInterrupted;
        }
        if (ports.failures == 0) {
            std::fputs("dumfr generate: error: the source was not written\n", stderr);
        }
        return kExitFailed;
    }
    if (toStandardOutput && !standardOutput.Send()) {
        return kExitFailed;
    }
    if (!options.quiet && ports.summary) {
        std::fprintf(
            stderr, "dumfr generate: %s\n",
            EnglishSummary(*ports.summary, toStandardOutput ? "standard output" : gen.outputPath,
                           options.pack && !options.includeBinary)
                .c_str());
    }
    return kExitOk;
}

}  // namespace dumfr
