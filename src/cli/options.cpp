#include "cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace dumfr {
namespace {

// Options every verb has.
constexpr Option kHelpOption{"help", 'h', "", "show this text and exit"};
constexpr Option kVersionOption{"version", 'V', "", "show the version and exit"};
constexpr Option kQuietOption{"quiet", 'q', "", "print errors and warnings only"};
constexpr const Option* kCommonOptions[] = {&kQuietOption, &kHelpOption, &kVersionOption};

// A verb's own entry of a common option (its own help text) goes before the common one.
const Option* FindLong(const OptionTable& table, std::string_view name) {
    for (const Option& option : table.options) {
        if (option.name == name) {
            return &option;
        }
    }
    for (const Option* option : kCommonOptions) {
        if (option->name == name) {
            return option;
        }
    }
    return nullptr;
}

const Option* FindLetter(const OptionTable& table, char letter) {
    for (const Option& option : table.options) {
        if (option.letter != 0 && option.letter == letter) {
            return &option;
        }
    }
    for (const Option* option : kCommonOptions) {
        if (option->letter == letter) {
            return option;
        }
    }
    return nullptr;
}

// The options a verb's help lists: its own, then the common ones it does not have itself.
std::vector<const Option*> AllOptions(const OptionTable& table) {
    std::vector<const Option*> options;
    for (const Option& option : table.options) {
        options.push_back(&option);
    }
    for (const Option* common : kCommonOptions) {
        if (FindLong(table, common->name) == common) {
            options.push_back(common);
        }
    }
    return options;
}

// Edits that turn one name into the other: a letter put in, left out, changed, or two
// neighbours swapped.
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string UsageLine(const OptionTable& table) {
    std::string line = "usage: dumfr ";
    line.append(table.verb).append(" [options]");
    if (!table.operands.empty()) {
        line.append(" ").append(table.operands);
    }
    return line;
}

// "-l, --level N" or "    --quiet".
std::string OptionColumn(const Option& option) {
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

std::optional<int> ParseCommandLine(const OptionTable& table, int argc, char** argv,
                                    ParsedArgs& parsed) {
    parsed.items.clear();
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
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
            const std::string_view name = body.substr(0, equals);
            const Option* option = FindLong(table, name);
            if (option == nullptr) {
                std::vector<std::string_view> names;
                for (const Option* known : AllOptions(table)) {
                    names.push_back(known->name);
                }
                const std::string nearest = NearestName(name, names);
                return UsageError(
                    table,
                    "unknown option --" + std::string(name) +
                        (nearest.empty() ? std::string() : "; did you mean --" + nearest + "?"));
            }
            std::string value;
            if (option->valueName.empty()) {
                if (equals != std::string_view::npos) {
                    return UsageError(table, "--" + std::string(name) + " takes no value");
                }
            } else if (equals != std::string_view::npos) {
                value = body.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                return UsageError(table, "--" + std::string(name) + " needs a value (" +
                                             std::string(option->valueName) + ")");
            }
            if (option == &kHelpOption) {
                help = true;
            } else if (option == &kVersionOption) {
                version = true;
            } else {
                parsed.items.push_back({std::string(option->name), std::move(value)});
            }
            continue;
        }
        // One or more short options; the first that takes a value takes the rest as well.
        for (size_t k = 1; k < arg.size(); ++k) {
            const Option* option = FindLetter(table, arg[k]);
            if (option == nullptr) {
                return UsageError(table, "unknown option -" + std::string(1, arg[k]));
            }
            std::string value;
            if (!option->valueName.empty()) {
                if (k + 1 < arg.size()) {
                    value = arg.substr(k + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    return UsageError(table, "-" + std::string(1, arg[k]) + " needs a value (" +
                                                 std::string(option->valueName) + ")");
                }
                k = arg.size();
            }
            if (option == &kHelpOption) {
                help = true;
            } else if (option == &kVersionOption) {
                version = true;
            } else {
                parsed.items.push_back({std::string(option->name), std::move(value)});
            }
        }
    }
    if (help) {
        const std::string text = HelpText(table);
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    if (version) {
        std::fputs(VersionLine().c_str(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

int UsageError(const OptionTable& table, const std::string& problem) {
    std::fprintf(stderr, "dumfr %.*s: error: %s\n%s\n\"dumfr %.*s --help\" tells more.\n",
                 static_cast<int>(table.verb.size()), table.verb.data(), problem.c_str(),
                 UsageLine(table).c_str(), static_cast<int>(table.verb.size()), table.verb.data());
    return kExitUsage;
}

std::string HelpText(const OptionTable& table) {
    const std::vector<const Option*> options = AllOptions(table);
    size_t width = 0;
    for (const Option* option : options) {
        width = std::max(width, OptionColumn(*option).size());
    }
    width = std::min<size_t>(width, 24);

    std::string text = UsageLine(table) + "\n\n";
    text.append(table.description);
    if (!table.description.empty() && table.description.back() != '\n') {
        text.push_back('\n');
    }
    text.append("\nOptions:\n");
    for (const Option* option : options) {
        const std::string column = OptionColumn(*option);
        text.append("  ").append(column);
        if (column.size() > width) {
            // Too wide for the column: the help goes on a line of its own.
            text.append("\n").append(2 + width, ' ');
        } else {
            text.append(width - column.size(), ' ');
        }
        text.append("  ").append(option->help).push_back('\n');
    }
    text.append(
        "\nExit status: 0 done, 1 failed (nothing written), 2 usage error, 130 interrupted.\n");
    return text;
}

std::string VersionLine() {
    return std::string("dumfr ") + DUMFR_VERSION + "\n";
}

std::string NearestName(std::string_view given, const std::vector<std::string_view>& names) {
    // A slip of one letter in a short name, of two in a longer one; or the start of one name.
    const size_t most = given.size() <= 4 ? 1 : 2;
    std::string_view best;
    size_t bestDistance = most + 1;
    size_t starts = 0;
    std::string_view started;
    for (std::string_view name : names) {
        const size_t d = EditDistance(given, name);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
        if (given.size() >= 2 && name.substr(0, given.size()) == given) {
            ++starts;
            started = name;
        }
    }
    if (!best.empty()) {
        return std::string(best);
    }
    return starts == 1 ? std::string(started) : std::string();
}

bool NamesStandardInput(std::string_view name) {
    return name == "-" || (!sys::kBackslashSeparates && name == "/dev/stdin");
}

bool NamesStandardOutput(std::string_view name) {
    return name == "-" || (!sys::kBackslashSeparates && name == "/dev/stdout");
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

std::optional<int> LevelOption(const OptionTable& table, const ParsedArgs& parsed) {
    const std::optional<std::string> text = parsed.Last(kLevelOption.name);
    if (!text) {
        return kLevelDefault;
    }
    long long level = 0;
    if (!ParseNumber(*text, kLevelMin, kLevelMax, level)) {
        UsageError(table, "the level must be a number from 1 to 10, not \"" + *text + "\"");
        return std::nullopt;
    }
    return static_cast<int>(level);
}

}  // namespace dumfr
