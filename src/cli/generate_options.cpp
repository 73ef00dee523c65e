#include "cli/generate_options.h"

namespace dumfr {

const OptionTable kGenerateCommand{
    "generate",
    "-o OUT PATH...",
    "Writes one PureBasic source that carries the given files. PATH is a file or a\n"
    "folder (its files; --subfolders to recurse); --list adds the files of a list.\n"
    "\".pb\" is appended to OUT unless it ends in \".pb\"; \"-o -\" writes the source to\n"
    "standard output once it is complete.\n",
    {
        {"output", 'o', "OUT", "the source to write"},
        {"mode", 0, "datasection|includebinary", "how files are carried (default datasection)"},
        {"dialect", 0, "3.9x|4.00", "PureBasic version of the code (default 4.00)"},
        {"for", 0, "windows|linux|macos", "the system the program runs on (default windows)"},
        {"pack", 0, "", "pack the files (the default; datasection only)"},
        {"no-pack", 0, "", "carry the files as they are"},
        kLevelOption,
        {"jobs", 'j', "N", "pack on N threads (default one per core)"},
        {"extract-all", 0, "", "add Extract_All (the default)"},
        {"no-extract-all", 0, "", "leave Extract_All out (the dialog keeps it)"},
        {"delete-all", 0, "", "add Delete_All"},
        {"no-delete-all", 0, "", "leave Delete_All out (the default)"},
        {"dialog", 0, "", "add the extraction dialog (the default)"},
        {"no-dialog", 0, "", "leave the extraction dialog out"},
        {"subfolders", 0, "", "scan the folders given with their subfolders"},
        {"list", 0, "FILE.lst", "add the files of a list file (may be repeated)"},
        {"seed", 0, "N", "fixed seed: same inputs give the same bytes"},
        {"skip-missing", 0, "", "leave out missing inputs and unreadable folders"},
        {"depfile", 0, "FILE", "write a Make-style dependency file too"},
        {"quiet", 'q', "", "no progress and no summary"},
    }};

std::optional<int> ParseGenerateOptions(int argc, char** argv, GenerateOptions& o) {
    ParsedArgs args;
    if (std::optional<int> status = ParseCommandLine(kGenerateCommand, argc, argv, args)) {
        return *status;
    }
    const auto usage = [](const std::string& problem) {
        return UsageError(kGenerateCommand, problem);
    };
    for (const ParsedArgs::Item& item : args.items) {
        const std::string& name = item.name;
        const std::string& v = item.value;
        long long n = 0;
        if (name.empty()) {
            o.inputs.emplace_back(false, v);
        } else if (name == "output") {
            if (v.empty()) {
                return usage("-o needs a file name");
            }
            o.output = v;
        } else if (name == "depfile") {
            if (v.empty()) {
                return usage("--depfile needs a file name");
            }
            o.depfile = v;
        } else if (name == "mode") {
            if (v != "datasection" && v != "includebinary") {
                return usage("--mode takes datasection or includebinary");
            }
            o.includeBinary = v == "includebinary";
        } else if (name == "dialect") {
            if (v != "3.9x" && v != "4.00") {
                return usage("--dialect takes 3.9x or 4.00");
            }
            o.dialect39 = v == "3.9x";
        } else if (name == "for") {
            if (v == "windows") {
                o.target = TargetSystem::kWindows;
            } else if (v == "linux") {
                o.target = TargetSystem::kLinux;
            } else if (v == "macos") {
                o.target = TargetSystem::kMacOS;
            } else {
                return usage("--for takes windows, linux or macos");
            }
        } else if (name == "pack" || name == "no-pack") {
            o.pack = name == "pack";
            o.packGiven = o.pack;
        } else if (name == "extract-all" || name == "no-extract-all") {
            o.extractAll = name == "extract-all";
        } else if (name == "delete-all" || name == "no-delete-all") {
            o.deleteAll = name == "delete-all";
        } else if (name == "dialog" || name == "no-dialog") {
            o.dialog = name == "dialog";
        } else if (name == "subfolders") {
            o.subfolders = true;
        } else if (name == "list") {
            if (v.empty()) {
                return usage("--list needs a list file");
            }
            o.inputs.emplace_back(true, v);
        } else if (name == "seed") {
            if (!ParseNumber(v, 0, 4294967295LL, n)) {
                return usage("--seed takes a number from 0 to 4294967295");
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (name == "jobs") {
            if (!ParseNumber(v, 1, kJobsMax, n)) {
                return usage("--jobs takes a number from 1 to " + std::to_string(kJobsMax));
            }
            o.jobs = static_cast<int>(n);
        } else if (name == "skip-missing") {
            o.skipMissing = true;
        } else if (name == "quiet") {
            o.quiet = true;
        }
    }
    const std::optional<int> level = LevelOption(kGenerateCommand, args);
    if (!level) {
        return kExitUsage;
    }
    o.level = *level;
    if (o.output.empty()) {
        return usage("-o OUT is required");
    }
    if (o.inputs.empty()) {
        return usage("no input given");
    }
    if (!o.depfile.empty() && NamesStandardOutput(o.output)) {
        return usage("--depfile needs -o FILE: standard output is no target a build can name");
    }
    return std::nullopt;
}

}  // namespace dumfr
