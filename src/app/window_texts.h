#pragma once
// Texts of the window that more than one file shows (UTF-8, as Qt takes them).

namespace dumfr {

inline constexpr char kWindowTitle[] = "Datenumformer v1.21";

}  // namespace dumfr
