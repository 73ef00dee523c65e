// dumfr: the command-line tool on the core of Datenumformer, for build scripts and for
// preparing data for PureBasic's UnpackMemory by hand.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/generate_verb.h"
#include "cli/options.h"
#include "cli/read_verbs.h"
#include "cli/verbs.h"
#include "platform/system.h"

namespace {

struct Verb {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

// One line per verb.
constexpr Verb kVerbs[] = {
    {"pack", dumfr::PackMain, "pack a file into a packed stream"},
    {"unpack", dumfr::UnpackMain, "unpack a packed stream into a file"},
    {"generate", dumfr::GenerateMain, "write a PureBasic source that carries files"},
    {"list", dumfr::ListMain, "list the file blocks of a generated source"},
    {"verify", dumfr::VerifyMain, "check the file blocks of a generated source"},
    {"extract", dumfr::ExtractMain, "write the files of a generated source into a folder"},
};

void PrintHelp(FILE* to) {
    std::fprintf(to,
                 "usage: dumfr VERB [options] ...\n       dumfr -h | --help | -V | --version\n\n");
    for (const Verb& verb : kVerbs) {
        std::fprintf(to, "  %-10s %s\n", verb.name, verb.summary);
    }
    std::fprintf(to,
                 "\n\"dumfr VERB --help\" tells more about a verb.\n"
                 "Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted.\n");
}

int Main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return 2;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0 ||
        std::strcmp(first, "help") == 0) {
        PrintHelp(stdout);
        return 0;
    }
    if (std::strcmp(first, "--version") == 0 || std::strcmp(first, "-V") == 0) {
        std::fputs(dumfr::VersionLine().c_str(), stdout);
        return 0;
    }
    for (const Verb& verb : kVerbs) {
        if (std::strcmp(first, verb.name) == 0) {
            const int status = verb.run(argc - 1, argv + 1);
            // What a verb printed is its result: a full disk or a closed pipe behind standard
            // output is a failure, not a success.
            if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
                const int error = errno;
                std::fprintf(stderr, "dumfr %s: error: cannot write to standard output: %s\n",
                             verb.name, dumfr::sys::ErrorText(error).c_str());
                return status == 0 ? 1 : status;
            }
            return status;
        }
    }
    std::vector<std::string_view> names;
    for (const Verb& verb : kVerbs) {
        names.push_back(verb.name);
    }
    const std::string nearest = dumfr::NearestName(first, names);
    std::fprintf(stderr, "dumfr: error: unknown verb \"%s\"%s\n\n", first,
                 nearest.empty() ? "" : ("; did you mean \"" + nearest + "\"?").c_str());
    PrintHelp(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory can run out anywhere (a large input under a small address-space limit); that ends
    // the run with a message, and an output file in the making is dropped on the way out.
    try {
        // Arguments as UTF-8 whatever the system's code page, and output bytes as they are.
        std::vector<std::string> args = dumfr::sys::PrepareConsole(argc, argv);
        std::vector<char*> pointers;
        for (std::string& arg : args) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        return Main(static_cast<int>(args.size()), pointers.data());
    } catch (const std::bad_alloc&) {
        std::fputs("dumfr: error: not enough memory\n", stderr);
        return 1;
    }
}
