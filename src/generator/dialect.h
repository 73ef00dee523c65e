#pragma once

namespace dumfr {

// The PureBasic version the generated source is written for. kNone (neither menu mark set
// and no earlier run had one) leaves out every line that differs between the dialects.
enum class Dialect { kNone, kPB39, kPB400 };

// The system the generated program runs on: it joins the target folder and a file's name with
// that system's separator. Windows is PureBasic's first system and the default.
enum class TargetSystem { kWindows, kLinux, kMacOS };

constexpr char PathSeparator(TargetSystem target) {
    return target == TargetSystem::kWindows ? '\\' : '/';
}

}  // namespace dumfr
