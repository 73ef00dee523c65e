#pragma once

#include <string>
#include <string_view>

namespace dumfr {

// The procedure label of a file: the file-name part of `path` (after its last slash), with
// every byte translated by a fixed table. Punctuation becomes "_", a few accented
// letters are spelt out, characters that break an identifier are dropped; all other bytes pass
// through. Texts are Windows-1252 bytes. The result is neither checked nor made unique.
std::string MakeLabel(std::string_view path);

}  // namespace dumfr
