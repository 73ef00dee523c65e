// The command line of every dumfr verb: one table of options per verb, one parser, one help
// layout and one way to report a usage error.
//
// Accepted forms: "--name", "--name=VALUE", "--name VALUE", "-x", "-xVALUE", "-x VALUE",
// bundled flags ("-qs"), operands anywhere, "--" ends the options; "-" alone is an operand.
// Every verb has "-q/--quiet", "-h/--help" (its help on stdout) and "-V/--version".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dumfr {

// The exit statuses of every verb.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // message on stderr, no output written
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

struct Option {
    std::string_view name;       // long name without "--", e.g. "level"
    char letter = 0;             // short form, e.g. 'l'; 0 for none
    std::string_view valueName;  // empty for a flag, e.g. "N" for an option with a value
    std::string_view help;       // one line for --help
};

struct OptionTable {
    std::string_view verb;         // "pack"
    std::string_view operands;     // for the usage line, e.g. "IN OUT"
    std::string_view description;  // paragraphs between the usage line and the options
    std::vector<Option> options;
};

// What the command line said, in the order it said it.
struct ParsedArgs {
    struct Item {
        std::string name;  // long name of the option; empty for an operand
        std::string value;
    };
    std::vector<Item> items;

    bool Has(std::string_view name) const;
    // The value of the last occurrence, or nothing when the option was not given.
    std::optional<std::string> Last(std::string_view name) const;
    std::vector<std::string> Operands() const;
};

// Parses argv (argv[0] is the verb). Gives the exit status when the command ends here: 0 after
// printing the help, 2 after a usage error.
std::optional<int> ParseCommandLine(const OptionTable& table, int argc, char** argv,
                                    ParsedArgs& parsed);

// Prints "dumfr VERB: error: PROBLEM" and the usage line on stderr; gives 2.
int UsageError(const OptionTable& table, const std::string& problem);

// "dumfr 1.21" and a line end: what --version prints.
std::string VersionLine();

// The name of `names` that `given` most likely meant (a slip of a letter or two, or the start of
// exactly one name); empty when none is near.
std::string NearestName(std::string_view given, const std::vector<std::string_view>& names);

// The text of "dumfr VERB --help".
std::string HelpText(const OptionTable& table);

// "-" names standard input or output where a verb reads or writes data; so do /dev/stdin
// and /dev/stdout on systems that have them, so that their data go through the open stream
// (a redirection's file is written in place, not replaced).
bool NamesStandardInput(std::string_view name);
bool NamesStandardOutput(std::string_view name);

// A whole decimal number within [min, max].
bool ParseNumber(std::string_view text, long long min, long long max, long long& value);

// The pack level of every verb that packs: the window's "Stufe" 1 to 10, 10 packs best.
constexpr int kLevelMin = 1;
constexpr int kLevelMax = 10;
constexpr int kLevelDefault = 10;
inline constexpr Option kLevelOption{"level", 'l', "N",
                                     "pack level 1 to 10, 10 packs best (default 10)"};

// The level given with kLevelOption, or the default. Nothing after a usage error was printed.
std::optional<int> LevelOption(const OptionTable& table, const ParsedArgs& parsed);

}  // namespace dumfr
