/*
 * Builds the text of a dependency file from one output name and its inputs. DependencyRules sends
 * the output, then the inputs not met before, through MakeQuoted and stops at the first name that
 * has no quoted form, so the caller gets the whole text or nothing.
 */
#include "cli/depfile.h"

#include <set>

namespace dumfr {
namespace {

bool IsArchiveMember(std::string_view name) {
    const size_t open = name.find('(');
    // "lib(a)" is refused but "(a)" passes, since the parenthesis may not come first. An empty
    // name fails the first test, so back() is not reached.
    return open != std::string_view::npos && open > 0 && name.back() == ')';
}

}  // namespace

std::optional<std::string> MakeQuoted(std::string_view name) {
    if (name.empty() || name.back() == '\\' || name.front() == '~' || IsArchiveMember(name)) {
        return std::nullopt;
    }
    std::string quoted;
    size_t backslashes = 0;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';' || c == '=' || c == '|') {
            return std::nullopt;
        }
        if ((c == '#' || c == ':') && backslashes > 0) {
            // Make reads the backslashes before them in pairs, Ninja as they stand.
            return std::nullopt;
        }
        if (c == ' ' || c == '#' || c == ':') {
            // Backslashes before a blank are read in pairs.
            quoted.append(backslashes, '\\');
            quoted.push_back('\\');
        } else if (c == '$') {
            quoted.push_back('$');
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted.push_back(c);
    }
    return quoted;
}

std::optional<std::string> DependencyRules(const std::string& output,
                                           const std::vector<std::string>& inputs,
                                           std::string* unquotable) {
    const auto quote = [&](const std::string& name) {
        std::optional<std::string> quoted = MakeQuoted(name);
        if (!quoted && unquotable != nullptr) {
            *unquotable = name;
        }
        return quoted;
    };
    const std::optional<std::string> target = quote(output);
    if (!target) {
        return std::nullopt;
    }
    std::vector<std::string> prerequisites;
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        // Names are compared as spelled, before quoting, so "a" and "./a" both stay.
        if (!seen.insert(input).second) {
            continue;
        }
        std::optional<std::string> quoted = quote(input);
        if (!quoted) {
            return std::nullopt;
        }
        prerequisites.push_back(std::move(*quoted));
    }
    std::string text = *target + ":";
    for (const std::string& p : prerequisites) {
        text += " \\\n  " + p;
    }
    text += "\n";
    for (const std::string& p : prerequisites) {
        text += "\n" + p + ":\n";
    }
    return text;
}

}  // namespace dumfr
