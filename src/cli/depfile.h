// A dependency file in the form `gcc -MD -MP` writes: one rule "OUTPUT: INPUT...", then an empty
// rule for every input, so Make, Ninja and CMake rebuild the output when an input changes and
// do not stop when one is deleted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dumfr {

// One file name as a Make rule must spell it: blanks, '#' and ':' behind a backslash (with the
// backslashes before a blank doubled), '$' doubled. Nothing when a name cannot be read back by Make
// and Ninja alike whatever the quoting: a control character, ';', '=', '|', a backslash at the
// end or before '#' or ':', a leading '~' or the archive form "lib(member)".
std::optional<std::string> MakeQuoted(std::string_view name);

// The dependency rules; nothing when a name cannot be quoted (`unquotable` then names it).
// Inputs named twice are listed once.
std::optional<std::string> DependencyRules(const std::string& output,
                                           const std::vector<std::string>& inputs,
                                           std::string* unquotable = nullptr);

}  // namespace dumfr
