// The command line of every dumfr verb: one table of options per verb, one parser, one help
// layout and one way to report a usage error.
//
// Accepted forms: "--name", "--name=VALUE", "--name VALUE", "-x", "-xVALUE", "-x VALUE",
// bundled flags ("-qs"), operands anywhere, "--" ends the options. "-h" and "--help" print the
// verb's help on stdout.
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

struct OptionSpec {
    std::string_view name;       // long name without "--", e.g. "level"
    char letter = 0;             // short form, e.g. 'l'; 0 for none
    std::string_view valueName;  // empty for a flag, e.g. "N" for an option with a value
    std::string_view help;       // one line for --help
};

struct CommandSpec {
    std::string_view verb;         // "pack"
    std::string_view operands;     // for the usage line, e.g. "IN OUT"
    std::string_view description;  // paragraphs between the usage line and the options
    std::vector<OptionSpec> options;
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
std::optional<int> ParseCommandLine(const CommandSpec& verbSpec, int argc, char** argv,
                                    ParsedArgs& parsed);

// Prints "dumfr VERB: PROBLEM" and the usage line on stderr; gives 2.
int UsageError(const CommandSpec& verbSpec, const std::string& problem);

// The text of "dumfr VERB --help".
std::string HelpText(const CommandSpec& verbSpec);

// A whole decimal number within [min, max].
bool ParseNumber(std::string_view text, long long min, long long max, long long& value);

// The pack level of every verb that packs: the window's "Stufe" 1 to 10, 10 packs best.
constexpr int kLevelMin = 1;
constexpr int kLevelMax = 10;
constexpr int kLevelDefault = 10;
inline constexpr OptionSpec kLevelOption{"level", 'l', "N",
                                         "pack level 1 to 10, 10 packs best (default 10)"};

// The level given with kLevelOption, or the default. Nothing after a usage error was printed.
std::optional<int> LevelOption(const CommandSpec& verbSpec, const ParsedArgs& parsed);

}  // namespace dumfr
