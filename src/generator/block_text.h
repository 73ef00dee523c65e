#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generator/dialect.h"
#include "generator/output_writer.h"

namespace dumfr {

// The fixed lines of a file block. Every text is Windows-1252, written exactly as the
// PureBasic programmer will read it in the generated source.

// The two lines that end the target folder with the separator of the target system:
//   If Right(Zielpfad.s, 1) <> "\"
//   <indent>Zielpfad.s+"\"
// and the "EndIf" after them is the caller's.
void WriteSeparatorLines(OutputWriter& out, std::string_view indent, TargetSystem target);

// Lines of the procedure up to the "Start" label of its DataSection, mode DataSection.
void WriteDataSectionHead(OutputWriter& out, std::string_view label, std::string_view fileName,
                          int32_t blockId, Dialect dialect, TargetSystem target);

// The same for mode IncludeBinary, which has no unpacking branches.
void WriteIncludeBinaryHead(OutputWriter& out, std::string_view label, std::string_view fileName,
                            int32_t blockId, Dialect dialect, TargetSystem target);

// "  Data.l <length>   ;Originall\xE4nge der Datei in Byte"
void WriteLengthLine(OutputWriter& out, int32_t length);

// Flag line and "File" label of a stored stream: packed with its ratio comment, or plain.
void WritePackedFlagAndLabel(OutputWriter& out, int32_t blockId, std::string_view ratioText,
                             int32_t length, int32_t packed);
void WritePlainFlagAndLabel(OutputWriter& out, int32_t blockId);

// From the "Ende" label to the empty line that closes the block.
void WriteBlockTail(OutputWriter& out, int32_t blockId);

}  // namespace dumfr
