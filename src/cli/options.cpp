/*
 * Turns a verb's argv into an ordered list of items and renders the usage and help texts from the
 * same option table. ParseCommandLine stores each option under its long name, whichever form was
 * typed, and each operand under an empty name; ParsedArgs then answers queries by scanning that
 * list. A returned status means the verb has to stop with it, while an empty optional means it
 * goes on. LevelOption reads a ParsedArgs that is already filled, so it comes after parsing.
 */
#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace dumfr {
namespace {

// The parser recognises help by the address of this object, so the lookups must hand out a pointer
// to it and not to a copy.
constexpr OptionSpec kHelpOption{"help", 'h', "", "show this text and exit"};

// Only the full name matches, so "--lev" does not find "level". The verb's own table is searched
// first, and the result points into verbSpec or to kHelpOption.
const OptionSpec* FindLong(const CommandSpec& verbSpec, std::string_view name) {
    for (const OptionSpec& option : verbSpec.options) {
        if (option.name == name) {
            return &option;
        }
    }
    return name == kHelpOption.name ? &kHelpOption : nullptr;
}

const OptionSpec* FindLetter(const CommandSpec& verbSpec, char letter) {
    for (const OptionSpec& option : verbSpec.options) {
        // A letter of 0 marks an option without a short form, so it can't take part in the match.
        if (option.letter != 0 && option.letter == letter) {
            return &option;
        }
    }
    return letter == kHelpOption.letter ? &kHelpOption : nullptr;
}

std::string UsageLine(const CommandSpec& verbSpec) {
    std::string line = "usage: dumfr ";
    line.append(verbSpec.verb).append(" [options]");
    if (!verbSpec.operands.empty()) {
        line.append(" ").append(verbSpec.operands);
    }
    return line;
}

// "-l, --level N" or "    --quiet".
std::string OptionColumn(const OptionSpec& option) {
    // Four spaces stand in for a missing "-l, ", which keeps the long names aligned.
    std::string column = option.letter != 0 ? std::string{'-', option.letter, ',', ' '} : "    ";
    column.append("--").append(option.name);
    if (!option.valueName.empty()) {
        column.append(" ").append(option.valueName);
    }
    return column;
}

}  // namespace

bool ParsedArgs::Has(std::string_view name) const {
    return std::any_of(items.begin(), items.end(),
                       [&](const Item& item) { return item.name == name; });
}

std::optional<std::string> ParsedArgs::Last(std::string_view name) const {
    // Searching from the back lets a later option override an earlier one: after "-l 3 --level=7"
    // the answer is "7".
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->name == name) {
            return it->value;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ParsedArgs::Operands() const {
    std::vector<std::string> operands;
    for (const Item& item : items) {
        if (item.name.empty()) {
            operands.push_back(item.value);
        }
    }
    return operands;
}

std::optional<int> ParseCommandLine(const CommandSpec& verbSpec, int argc, char** argv,
                                    ParsedArgs& parsed) {
    parsed.items.clear();
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            // From here on even "-x" is an operand. The inner loop uses up the rest of argv.
            for (++i; i < argc; ++i) {
                parsed.items.push_back({"", argv[i]});
            }
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            // "-" alone is an operand too: the usual name of standard input.
            parsed.items.push_back({"", std::string(arg)});
            continue;
        }
        if (arg[1] == '-') {
            const std::string_view body = arg.substr(2);
            const size_t equals = body.find('=');
            // Without a '=' equals is npos, and substr then takes the whole body as the name.
            const std::string_view name = body.substr(0, equals);
            const OptionSpec* option = FindLong(verbSpec, name);
            if (option == nullptr) {
                return UsageError(verbSpec, "unknown option --" + std::string(name));
            }
            std::string value;
            if (option->valueName.empty()) {
                if (equals != std::string_view::npos) {
                    return UsageError(verbSpec, "--" + std::string(name) + " takes no value");
                }
            } else if (equals != std::string_view::npos) {
                // "--level=" gets through with an empty value; rejecting that is left to whoever
                // reads the option.
                value = body.substr(equals + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, so "--level --help" gives the
                // value "--help". The increment keeps the outer loop from reading it a second
                // time.
                value = argv[++i];
            } else {
                return UsageError(verbSpec, "--" + std::string(name) + " needs a value (" +
                                                std::string(option->valueName) + ")");
            }
            if (option == &kHelpOption) {
                help = true;
            } else {
                parsed.items.push_back({std::string(option->name), std::move(value)});
            }
            continue;
        }
        // One or more short options; the first that takes a value takes the rest as well.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* option = FindLetter(verbSpec, arg[k]);
            if (option == nullptr) {
                return UsageError(verbSpec, "unknown option -" + std::string(1, arg[k]));
            }
            std::string value;
            if (!option->valueName.empty()) {
                if (k + 1 < arg.size()) {
                    value = arg.substr(k + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    return UsageError(verbSpec, "-" + std::string(1, arg[k]) + " needs a value (" +
                                                    std::string(option->valueName) + ")");
                }
                // Ends the loop over the letters: what followed in this argument, if anything, was
                // the value and must not be looked up as options.
                k = arg.size();
            }
            if (option == &kHelpOption) {
                help = true;
            } else {
                parsed.items.push_back({std::string(option->name), std::move(value)});
            }
        }
    }
    // Help waits until the whole line has parsed, so an unknown option after "--help" still ends
    // in a usage error. The status given is 0 inside a filled optional, so callers must test for
    // presence and not for the number.
    if (help) {
        const std::string text = HelpText(verbSpec);
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

int UsageError(const CommandSpec& verbSpec, const std::string& problem) {
    // The verb is a string_view, which need not end in a NUL, hence the explicit length for
    // "%.*s".
    std::fprintf(stderr, "dumfr %.*s: %s\n%s\n\"dumfr %.*s --help\" tells more.\n",
                 static_cast<int>(verbSpec.verb.size()), verbSpec.verb.data(), problem.c_str(),
                 UsageLine(verbSpec).c_str(), static_cast<int>(verbSpec.verb.size()),
                 verbSpec.verb.data());
    return kExitUsage;
}

std::string HelpText(const CommandSpec& verbSpec) {
    std::vector<const OptionSpec*> options;
    for (const OptionSpec& option : verbSpec.options) {
        options.push_back(&option);
    }
    options.push_back(&kHelpOption);
    size_t width = 0;
    for (const OptionSpec* option : options) {
        width = std::max(width, OptionColumn(*option).size());
    }
    // The cap keeps one long option from pushing all help texts far to the right.
    width = std::min<size_t>(width, 30);

    std::string text = UsageLine(verbSpec) + "\n\n";
    text.append(verbSpec.description);
    if (!verbSpec.description.empty() && verbSpec.description.back() != '\n') {
        text.push_back('\n');
    }
    text.append("\nOptions:\n");
    for (const OptionSpec* option : options) {
        const std::string column = OptionColumn(*option);
        text.append("  ").append(column);
        if (column.size() > width) {
            // Too wide for the column: the help goes on a line of its own.
            text.append("\n").append(2 + width, ' ');
        } else {
            // With "-l, --level N" (13) and "-h, --help" (10) the width is 13, so the help row
            // gets 3 spaces here and then the 2 that part the columns.
            text.append(width - column.size(), ' ');
        }
        text.append("  ").append(option->help).push_back('\n');
    }
    text.append(
        "\nExit status: 0 done, 1 failed (nothing written), 2 usage error, 130 interrupted.\n");
    return text;
}

bool ParseNumber(std::string_view text, long long min, long long max, long long& value) {
    // The digit check turns away signs and leading spaces, which strtoll would accept.
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const std::string copy(text);
    // strtoll tells an overflow through errno, so an old error has to be cleared first. Twenty
    // nines pass the length check but exceed long long and are refused below.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < min || n > max) {
        return false;
    }
    // Set on success only; after a failure the caller's value is unchanged.
    value = n;
    return true;
}

std::optional<int> LevelOption(const CommandSpec& verbSpec, const ParsedArgs& parsed) {
    const std::optional<std::string> text = parsed.Last(kLevelOption.name);
    if (!text) {
        return kLevelDefault;
    }
    long long level = 0;
    // Covers an empty text as well as 0 and 11. The message is printed here, so the caller only
    // has to return the usage status.
    if (!ParseNumber(*text, kLevelMin, kLevelMax, level)) {
        UsageError(verbSpec, "the level must be a number from 1 to 10, not \"" + *text + "\"");
        return std::nullopt;
    }
    return static_cast<int>(level);
}

}  // namespace dumfr
