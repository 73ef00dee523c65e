#include "cli/generate_verb.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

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

void OnInterrupt(int) {
    g_interrupted = true;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A file-size limit then fails the write instead of killing us with a partial output.
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

int GenerateMain(int argc, char** argv) {
    GenerateOptions options;
    if (std::optional<int> status = ParseGenerateOptions(argc, argv, options)) {
        return *status;
    }
    CatchInterrupts();

    GeneratorState gen = options.seed ? GeneratorState(*options.seed) : GeneratorState();
    const DialogTemplates templates = PrepareDialogTemplates();
    if (templates.pb39) {
        gen.dialog39 = templates.pb39->bytes();
    }
    if (templates.pb400) {
        gen.dialog400 = templates.pb400->bytes();
    }

    FileListState list;
    TerminalPorts ports(options);
    const CollectedInputs collected = CollectInputs(options, list, ports, ports);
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
    if (!options.quiet && ports.summary) {
        std::printf("%s\n", EnglishSummary(*ports.summary, gen.OutputPath).c_str());
    }
    return kExitOk;
}

}  // namespace dumfr
