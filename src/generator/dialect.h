#pragma once

namespace dumfr {

// The PureBasic version the generated source is written for. kNone (neither menu mark set
// and no earlier run had one) leaves out every line that differs between the dialects.
enum class Dialect { kNone, kPB39, kPB400 };

}  // namespace dumfr
