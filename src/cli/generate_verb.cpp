#include "cli/generate_verb.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/ports.h"
#include "base/text_codec.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/file_list_state.h"
#include "filelist/list_file.h"
#include "generator/generation_run.h"
#include "generator/generator_state.h"
#include "support/documents.h"

namespace dumfr {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

constexpr char kUsage[] =
    "usage: dumfr generate -o OUT [options] PATH...\n"
    "\n"
    "Writes one PureBasic source that carries the given files. PATH is a file, a folder\n"
    "(its files; --subfolders to recurse) or --list FILE.lst. \".pb\" is appended to OUT\n"
    "unless it ends in \".pb\".\n"
    "\n"
    "  -o, --output OUT            the source to write\n"
    "  --mode datasection|includebinary   how files are carried (default datasection)\n"
    "  --dialect 3.9x|4.00         PureBasic version of the code (default 4.00)\n"
    "  --pack, --no-pack           pack the files first (default: pack; datasection only)\n"
    "  --level 1..10               pack level, 10 packs best (default 10)\n"
    "  --extract-all, --no-extract-all   add Extract_All (default on)\n"
    "  --delete-all                add Delete_All\n"
    "  --dialog, --no-dialog       add the extraction dialog (default on; keeps Extract_All)\n"
    "  --subfolders                scan the folders given with their subfolders\n"
    "  --list FILE.lst             add the files of a list file (may be repeated)\n"
    "  --seed N                    fixed seed for the block ids: same inputs, same bytes\n"
    "  --skip-missing              leave out missing inputs instead of failing\n"
    "  -q, --quiet                 no progress and no summary\n"
    "  -h, --help                  this text\n";

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) {
    g_interrupted = true;
}

std::string Display(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

struct Options {
    std::string output;
    bool includeBinary = false;
    bool dialect39 = false;
    bool pack = true;
    int level = 10;
    bool extractAll = true;
    bool deleteAll = false;
    bool dialog = true;
    bool subfolders = false;
    bool skipMissing = false;
    bool quiet = false;
    std::optional<uint32_t> seed;
    // Inputs in the order given: {is list file, native path}.
    std::vector<std::pair<bool, std::string>> inputs;
};

// What the run is doing, so an interrupt becomes the click that stops it.
enum class Phase { kCollecting, kGenerating };

// The window's ports for a terminal: no events but an interrupt, messages on stderr in
// English, a progress bar when stderr is a terminal.
class TerminalPorts final : public Shell, public Controls {
  public:
    TerminalPorts(const Options& options, const GeneratorState& gen)
        : options_(options), gen_(gen), bar_(!options.quiet && ::isatty(STDERR_FILENO) == 1) {
        checks_[CheckExtractAll] = options.extractAll || options.dialog;
        checks_[CheckDeleteAll] = options.deleteAll;
        checks_[CheckDialog] = options.dialog;
        checks_[CheckCompress] = options.pack && !options.includeBinary;
        checks_[CheckSubfolders] = options.subfolders;
        menu_[MenuDialect39] = options.dialect39;
        menu_[MenuDialect400] = !options.dialect39;
        menu_[MenuInsertDataSection] = !options.includeBinary;
        menu_[MenuInsertIncludeBinary] = options.includeBinary;
        captions_[ButtonStart] = kCaptionStart;
        captions_[ButtonCheck] = kCaptionCheck;
    }

    Phase phase = Phase::kCollecting;
    int failures = 0;

    // --- Shell ---
    void ShowStatus(const std::string& text, int progress) override {
        status_ = text;
        progress_ = progress;
        Draw();
    }
    void SetStatusText(const std::string& text) override {
        status_ = text;
        Draw();
    }
    void SetProgress(int progress) override {
        progress_ = progress;
        Draw();
    }
    Event TakeEvent() override {
        if (!g_interrupted) {
            return Event{};
        }
        switch (phase) {
            case Phase::kCollecting:
                return Event{EventKind::Close, -1};
            case Phase::kGenerating:
                break;
        }
        // The list check runs inside the generation and listens to its own button.
        return Event{EventKind::Gadget,
                     ButtonText(ButtonCheck) == kCaptionCancelCheck ? ButtonCheck : ButtonStart};
    }
    void MessageOk(const std::string& title, const std::string& text) override {
        ClearBar();
        Report(title, text);
    }
    bool MessageYesNo(const std::string& title, const std::string& text) override {
        MessageOk(title, text);
        return false;
    }
    std::vector<std::string> OpenFilesRequester(const std::string&, const std::string&,
                                                const std::string&, bool) override {
        return {};
    }
    std::string SaveFileRequester(const std::string&, const std::string&,
                                  const std::string&) override {
        return options_.output;
    }
    std::string FolderRequester(const std::string&, const std::string&) override { return {}; }
    bool OpenWithDefaultProgram(const std::string&) override { return false; }
    void EndProgramNow() override {}
    void ScrollListToRow(int) override {}

    // --- Controls ---
    bool IsChecked(int gadget) const override { return Lookup(checks_, gadget); }
    void SetChecked(int gadget, bool checked) override { checks_[gadget] = checked; }
    bool IsMenuChecked(int item) const override { return Lookup(menu_, item); }
    void SetMenuChecked(int item, bool checked) override { menu_[item] = checked; }
    int PackLevel() const override { return options_.level; }
    std::string ButtonText(int gadget) const {
        auto it = captions_.find(gadget);
        return it == captions_.end() ? std::string() : it->second;
    }
    void SetButtonText(int gadget, const std::string& text) override { captions_[gadget] = text; }
    int SelectedRow() const override { return -1; }

    void ClearBar() {
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }

  private:
    static bool Lookup(const std::map<int, bool>& m, int key) {
        auto it = m.find(key);
        return it != m.end() && it->second;
    }

    // The file's status text "P % >N/M<   Packe Datei 'name'" drawn as an English bar.
    void Draw() {
        if (!bar_ || phase != Phase::kGenerating) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_draw_ = now;
        const size_t gt = status_.find('>');
        const size_t lt = status_.find('<');
        const size_t quote = status_.find('\'');
        if (gt == std::string::npos || lt == std::string::npos || quote == std::string::npos) {
            return;
        }
        const std::string counter = status_.substr(gt + 1, lt - gt - 1);
        const bool packing = status_.find("Packe") != std::string::npos;
        std::string name = Display(status_.substr(quote + 1, status_.size() - quote - 2));
        if (name.size() > 40) {
            name = "..." + name.substr(name.size() - 37);
        }
        const int filled = progress_ * 30 / 100;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.resize(30, '.');
        std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s %s %s", bar.c_str(), progress_,
                     counter.c_str(), packing ? "packing" : "writing", name.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void Report(const std::string& title, const std::string& text) {
        const std::string current = Display(gen_.CurrentSource);
        const std::string output = gen_.OutputPath;
        auto is = [&](const char* german) { return text == german; };
        auto error = [&](const std::string& message) {
            ++failures;
            std::fprintf(stderr, "dumfr generate: error: %s\n", message.c_str());
        };
        auto warning = [&](const std::string& message) {
            std::fprintf(stderr, "dumfr generate: warning: %s\n", message.c_str());
        };
        if (is("Erst eine Datei hinzuf\xFCgen!")) {
            error("no input files");
        } else if (is("Konnte die Zieldatei nicht erstellen!")) {
            error("cannot create the output file '" + output + "'");
        } else if (is("Konnte die Zieldatei nicht schreiben!")) {
            error("cannot write the output file '" + output + "' (disk full?); it was removed");
        } else if (is("Konnte die Quelldatei nicht \xF6"
                      "ffnen!")) {
            error("cannot open the input file '" + current + "'");
        } else if (is("Konnte die Quelldatei nicht lesen!")) {
            error("the input file '" + current +
                  "' changed or could not be read while it was "
                  "written out");
        } else if (is("Das Backfile konnte nicht angelegt werden!")) {
            warning("cannot create the temporary file for '" + current +
                    "'; its packed data is written from memory");
        } else if (is("Die Zieldatei steht selbst in der Liste der Quelldateien!")) {
            error("the output file '" + output + "' is one of the inputs");
        } else if (text.rfind("Der Name '", 0) == 0 && text.find("Anf\xFC") != std::string::npos) {
            const size_t end = text.find("' enth");
            error("the name '" + Display(text.substr(10, end - 10)) +
                  "' holds a double quote or a control character, which the source can't carry");
        } else if (text.rfind("Die Datei '", 0) == 0 && text.ends_with("' existiert nicht!")) {
            warning("skipping missing input '" + Display(text.substr(11, text.size() - 29)) + "'");
        } else if (text.rfind("Die Datei '", 0) == 0 && text.find("2 GiB") != std::string::npos) {
            error("the input file '" + current + "' is 2 GiB or larger and cannot be embedded");
        } else {
            std::fprintf(stderr, "dumfr generate: %s: %s\n", Display(title).c_str(),
                         Display(text).c_str());
            if (title == "Fehler" || title == "Error") {
                ++failures;
            }
        }
    }

    const Options& options_;
    const GeneratorState& gen_;
    bool bar_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
    std::string status_;
    int progress_ = 0;
    std::map<int, bool> checks_;
    std::map<int, bool> menu_;
    std::map<int, std::string> captions_;
};

int Usage(const char* problem) {
    if (problem != nullptr) {
        std::fprintf(stderr, "dumfr generate: %s\n", problem);
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

bool ParseInt(const std::string& text, long long min, long long max, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= min && value <= max;
}

// Parses the arguments; gives an exit status when the command ends here.
std::optional<int> ParseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(o.output) || o.output.empty()) {
                return Usage("-o needs a file name");
            }
        } else if (arg == "--mode") {
            if (!value(v) || (v != "datasection" && v != "includebinary")) {
                return Usage("--mode takes datasection or includebinary");
            }
            o.includeBinary = v == "includebinary";
        } else if (arg == "--dialect") {
            if (!value(v) || (v != "3.9x" && v != "4.00")) {
                return Usage("--dialect takes 3.9x or 4.00");
            }
            o.dialect39 = v == "3.9x";
        } else if (arg == "--pack") {
            o.pack = true;
        } else if (arg == "--no-pack") {
            o.pack = false;
        } else if (arg == "--level") {
            if (!value(v) || !ParseInt(v, 1, 10, n)) {
                return Usage("--level takes a number from 1 to 10");
            }
            o.level = static_cast<int>(n);
        } else if (arg == "--extract-all") {
            o.extractAll = true;
        } else if (arg == "--no-extract-all") {
            o.extractAll = false;
        } else if (arg == "--delete-all") {
            o.deleteAll = true;
        } else if (arg == "--no-delete-all") {
            o.deleteAll = false;
        } else if (arg == "--dialog") {
            o.dialog = true;
        } else if (arg == "--no-dialog") {
            o.dialog = false;
        } else if (arg == "--subfolders") {
            o.subfolders = true;
        } else if (arg == "--list") {
            if (!value(v) || v.empty()) {
                return Usage("--list needs a list file");
            }
            o.inputs.emplace_back(true, v);
        } else if (arg == "--seed") {
            if (!value(v) || !ParseInt(v, 0, 4294967295LL, n)) {
                return Usage("--seed takes a number from 0 to 4294967295");
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (arg == "--skip-missing") {
            o.skipMissing = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) {
                o.inputs.emplace_back(false, argv[i]);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else {
            o.inputs.emplace_back(false, arg);
        }
    }
    if (o.output.empty()) {
        return Usage("-o OUT is required");
    }
    if (o.inputs.empty()) {
        return Usage("no input given");
    }
    return std::nullopt;
}

// Rows for the inputs, in the order given. Names that can't be had are told and counted.
struct Collected {
    std::vector<std::string> missing;  // quoted names for display
    int problems = 0;
    bool interrupted = false;
};

void ReportSkipped(const SkippedNames& skipped, Collected& c) {
    for (const std::string& name : skipped.unrepresentable) {
        std::fprintf(stderr, "dumfr generate: error: '%s' has a name Windows-1252 cannot hold\n",
                     Display(name).c_str());
        ++c.problems;
    }
    for (const std::string& name : skipped.tooLarge) {
        std::fprintf(stderr, "dumfr generate: error: '%s' is 2 GiB or larger\n",
                     Display(name).c_str());
        ++c.problems;
    }
}

void AddInputFile(FileListState& list, const std::string& core, int64_t size, Collected& c) {
    if (size > INT32_MAX) {
        std::fprintf(stderr, "dumfr generate: error: '%s' is 2 GiB or larger\n",
                     Display(core).c_str());
        ++c.problems;
        return;
    }
    AppendEntry(list, core, RowSize(size));
}

// Rows hold full paths, as the window's requesters and drops give them: an IncludeBinary line
// then names the file wherever the generated source is compiled from.
std::string AbsolutePath(const std::string& native) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(native, error);
    if (error) {
        return native;
    }
    // "." and empty parts go; ".." stays, since it means the parent of what a link leads to.
    std::filesystem::path clean;
    for (const std::filesystem::path& part : path) {
        if (part != "." && !part.empty()) {
            clean /= part;
        }
    }
    return clean.string();
}

Collected CollectInputs(const Options& o, FileListState& list, TerminalPorts& ports) {
    Collected c;
    for (const auto& [is_list, native] : o.inputs) {
        if (is_list) {
            std::ifstream in(native, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "dumfr generate: error: cannot read the list file '%s'\n",
                             native.c_str());
                ++c.problems;
                continue;
            }
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            for (const std::string& line : SplitListLines(bytes)) {
                AddInputFile(list, line, PathSize(line), c);
            }
            continue;
        }
        std::optional<std::string> core = ToCorePath(AbsolutePath(native));
        if (!core) {
            core = ToCorePath(native);
        }
        if (!core) {
            std::fprintf(stderr,
                         "dumfr generate: error: '%s' has a name Windows-1252 cannot hold\n",
                         native.c_str());
            ++c.problems;
            continue;
        }
        const int64_t size = PathSize(*core);
        if (size == kPathFolder) {
            SkippedNames skipped;
            if (!ScanFolder(list, ports, ports, *core, skipped)) {
                c.interrupted = true;
                return c;
            }
            ReportSkipped(skipped, c);
        } else {
            // A missing name stays a row, so the list check treats it as the window would.
            AddInputFile(list, *core, size, c);
        }
    }
    for (int i = 0; i < EntryCount(list); ++i) {
        const int64_t size = PathSize(EntryPath(list, i));
        if (size < 0) {
            // A list file may name a folder; the list check drops it like a missing file.
            std::string name = "'";
            name.append(Display(EntryPath(list, i))).push_back('\'');
            c.missing.push_back(size == kPathFolder ? name + " is a folder, not a file" : name);
        }
    }
    return c;
}

// The list check leaves out later rows whose file name repeats an earlier one; a build
// script should hear of it.
void WarnAboutRepeatedNames(const FileListState& list) {
    std::set<std::string> seen;
    for (int i = 0; i < EntryCount(list); ++i) {
        const std::string path = EntryPath(list, i);
        if (PathSize(path) < 0) {
            continue;
        }
        if (!seen.insert(std::string(FilePart(path))).second) {
            std::fprintf(stderr,
                         "dumfr generate: warning: '%s' repeats the file name of an earlier "
                         "input and is left out\n",
                         Display(path).c_str());
        }
    }
}

void PrintSummary(const Options& o, const GeneratorState& gen, int files) {
    const auto kb = [](int64_t bytes) {
        return StrF(static_cast<float>(static_cast<double>(bytes) / 1000.0), 3);
    };
    std::string line = "wrote " + gen.OutputPath + ": " + Str(files) +
                       (files == 1 ? " file, " : " files, ") + kb(gen.TotalBytes) + " kB";
    if (!o.includeBinary) {
        const float saved =
            gen.PackRatio == 0.0f
                ? 0.0f
                : static_cast<float>(static_cast<double>(gen.TotalBytes - gen.PackedBytes) /
                                     1000.0);
        line += ", packed " + kb(gen.PackedBytes) + " kB, saved " + StrF(saved, 3) + " kB, ratio " +
                StrF(gen.PackRatio, 2) + "%";
    }
    std::printf("%s\n", line.c_str());
}

}  // namespace

int GenerateMain(int argc, char** argv) {
    Options options;
    if (std::optional<int> status = ParseArguments(argc, argv, options)) {
        return *status;
    }
    if (options.dialog && !options.extractAll) {
        // The dialog calls Extract_All, so it keeps that procedure in, as the window does.
        options.extractAll = true;
    }

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A file-size limit then fails the write instead of killing us with a partial output.
    std::signal(SIGXFSZ, SIG_IGN);

    GeneratorState gen = options.seed ? GeneratorState(*options.seed) : GeneratorState();
    const DialogTemplates templates = PrepareDialogTemplates();
    if (templates.pb39) {
        gen.dialog39 = templates.pb39->bytes();
    }
    if (templates.pb400) {
        gen.dialog400 = templates.pb400->bytes();
    }

    FileListState list;
    TerminalPorts ports(options, gen);
    const Collected collected = CollectInputs(options, list, ports);
    if (collected.interrupted || g_interrupted) {
        std::fputs("dumfr generate: interrupted\n", stderr);
        return kExitInterrupted;
    }
    if (!collected.missing.empty() && !options.skipMissing) {
        for (const std::string& name : collected.missing) {
            std::fprintf(stderr, "dumfr generate: error: missing input %s\n", name.c_str());
        }
        return kExitFailed;
    }
    if (collected.problems > 0) {
        return kExitFailed;
    }
    WarnAboutRepeatedNames(list);

    ports.phase = Phase::kGenerating;
    const bool complete = options.includeBinary
                              ? GenerateIncludeBinarySource(list, ports, ports, gen)
                              : GenerateDataSectionSource(list, ports, ports, gen);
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
    if (!options.quiet) {
        PrintSummary(options, gen, EntryCount(list));
    }
    return kExitOk;
}

}  // namespace dumfr
