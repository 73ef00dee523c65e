#include "generator/block_text.h"

#include <string>

#include "base/number_text.h"

namespace dumfr {
namespace {

// Umlauts stand as Windows-1252 bytes; each escape ends its literal so that the letters after
// it are not read as hex digits.
constexpr std::string_view kProcedureComment =
    "(Zielpfad.s, Modus.l) ;Modus.l -> 0=Datei Extrahieren ; 1=Speicheradresse als R\xFC"
    "ckgabewert ; 2=Dateil\xE4"
    "nge als R\xFC"
    "ckgabewert ; 3=Kompressionsstatus als R\xFC"
    "ckgabewert (1=komprimiert, 0=unkompriniert)";

std::string Id(int32_t blockId) {
    return Str(blockId);
}

// Quoted("FileSize(", "a.txt", ")") gives FileSize("a.txt").
std::string Quoted(std::string_view before, std::string_view name, std::string_view after) {
    std::string line(before);
    line += '"';
    line += name;
    line += '"';
    line += after;
    return line;
}

// A dialect other than these two gets no line at all.
void DialectLine(OutputWriter& out, Dialect dialect, std::string_view pb39,
                 std::string_view pb400) {
    if (dialect == Dialect::kPB39) {
        out.Line(pb39);
    } else if (dialect == Dialect::kPB400) {
        out.Line(pb400);
    }
}

// Lines 1 to 10: the same in both modes.
void WriteProcedureStart(OutputWriter& out, std::string_view label, int32_t blockId,
                         TargetSystem target) {
    std::string first = "Procedure Extract_";
    first += label;
    first += kProcedureComment;
    out.Line(first);
    WriteSeparatorLines(out, "   ", target);
    out.Line("  EndIf");
    out.Line("  StartBuffer.l   = ?File" + Id(blockId));
    out.Line("  BufferLength.l  = ?Ende" + Id(blockId) + "-?File" + Id(blockId));
    out.Line("  Restore start" + Id(blockId));
    out.Line("  Read OriginalLength.l");
    out.Line("  Read KompressStatus.b");
    out.Line(
        "  If Modus.l = 1   ;Speicheradresse als R\xFC"
        "ckgabewert");
}

// Creates the target file and writes `bufferAndLength` into it, the lines indented by `indent`;
// the caller closes the If.
void WriteTargetFile(OutputWriter& out, std::string_view indent, std::string_view fileName,
                     std::string_view bufferAndLength, Dialect dialect) {
    std::string create(indent);
    create += "If CreateFile(0, Zielpfad.s+";
    out.Line(Quoted(create, fileName, ")"));
    std::string inner(indent);
    inner += "  ";
    // The PB400 form names file number 0, the one opened by CreateFile; the PB39 form has no such
    // argument.
    DialectLine(out, dialect, inner + "WriteData(" + std::string(bufferAndLength) + ")",
                inner + "WriteData(0, " + std::string(bufferAndLength) + ")");
    out.Line(inner + "CloseFile(0)");
}

// From "ElseIf Modus.l = 2" to the "CloseFile(0)" of the plain extraction.
void WriteModesAndPlainExtract(OutputWriter& out, std::string_view fileName, Dialect dialect) {
    out.Line(
        "  ElseIf Modus.l = 2   ;Dateil\xE4"
        "nge als R\xFC"
        "ckgabewert");
    out.Line("    ProcedureReturn OriginalLength.l");
    out.Line(
        "  ElseIf Modus.l = 3 ;Kompressionsstatus als R\xFC"
        "ckgabewert (1=komprimiert, 0=unkompriniert)");
    out.Line("    ProcedureReturn KompressStatus.b");
    out.Line("  ElseIf Modus = 0 ;Extrahiere die Datei");
    // In both dialects an existing target file makes the procedure return 2 before anything is
    // created, so it is not overwritten.
    DialectLine(out, dialect, Quoted("    If FileExists(Zielpfad.s+", fileName, ") = 1"),
                Quoted("    If FileSize(Zielpfad.s+", fileName, ") >= 0"));
    out.Line("      ProcedureReturn 2");
    out.Line("    EndIf");
    // This If stays open. The DataSection head goes on with an ElseIf for packed data, the
    // IncludeBinary head closes it.
    out.Line("    If KompressStatus = 0");
    WriteTargetFile(out, "      ", fileName, "StartBuffer.l, OriginalLength", dialect);
    out.Line("      EndIf");
}

void WriteDataSectionStart(OutputWriter& out, int32_t blockId) {
    // Closes the If over Modus. Code that gets past it continues behind the DataSection, at the
    // "ProcedureReturn 1" of the tail.
    out.Line("  EndIf");
    out.Line("");
    out.Line("  DataSection");
    out.Line("  Start" + Id(blockId) + ":");
}

}  // namespace

void WriteSeparatorLines(OutputWriter& out, std::string_view indent, TargetSystem target) {
    const std::string separator(1, PathSeparator(target));
    out.Line("  If Right(Zielpfad.s, 1) <> \"" + separator + "\"");
    out.Line(std::string(indent) + "Zielpfad.s+\"" + separator + "\"");
}

void WriteDataSectionHead(OutputWriter& out, std::string_view label, std::string_view fileName,
                          int32_t blockId, Dialect dialect, TargetSystem target) {
    WriteProcedureStart(out, label, blockId, target);
    out.Line("    If KompressStatus.b = 0");
    out.Line("      ProcedureReturn StartBuffer.l");
    out.Line("    Else");
    out.Line("      *FileBuffer = AllocateMemory(OriginalLength)");
    out.Line("      If *FileBuffer");
    out.Line("        Unpacklength.l = UnpackMemory(StartBuffer, *FileBuffer)");
    out.Line("        If Unpacklength.l = OriginalLength");
    out.Line("          ProcedureReturn *FileBuffer");
    out.Line("        EndIf");
    out.Line("      EndIf");
    out.Line("    EndIf");
    WriteModesAndPlainExtract(out, fileName, dialect);
    out.Line("    ElseIf KompressStatus = 1 ;Entpacke erst die daten");
    out.Line("      *ZielBuffer = AllocateMemory(OriginalLength)");
    out.Line("      If *ZielBuffer");
    out.Line("        Unpacklength.l = UnpackMemory(StartBuffer, *ZielBuffer)");
    out.Line("        If Unpacklength.l = OriginalLength");
    WriteTargetFile(out, "          ", fileName, "*ZielBuffer, Unpacklength.l", dialect);
    out.Line("            FreeMemory(*ZielBuffer)");
    out.Line("          EndIf");
    out.Line("        EndIf");
    out.Line("      EndIf");
    out.Line("    EndIf");
    WriteDataSectionStart(out, blockId);
}

void WriteIncludeBinaryHead(OutputWriter& out, std::string_view label, std::string_view fileName,
                            int32_t blockId, Dialect dialect, TargetSystem target) {
    WriteProcedureStart(out, label, blockId, target);
    // Keeps the six blanks of the DataSection block although it stands one level higher.
    out.Line("      ProcedureReturn StartBuffer.l");
    WriteModesAndPlainExtract(out, fileName, dialect);
    out.Line("    EndIf");
    WriteDataSectionStart(out, blockId);
}

void WriteLengthLine(OutputWriter& out, int32_t length) {
    out.Line("  Data.l " + Str(length) +
             "   ;Originall\xE4"
             "nge der Datei in Byte");
}

void WritePackedFlagAndLabel(OutputWriter& out, int32_t blockId, std::string_view ratioText,
                             int32_t length, int32_t packed) {
    out.Line("  Data.b 1   ;Datei ist komprimiert");
    std::string label = "  File" + Id(blockId) + ":   ; Packrate: ";
    // Ratio and sizes stand behind the semicolon and are only a comment; the generated code relies
    // on the flag 1 above.
    label += ratioText;
    label += "%  OriginalSize: " + Str(length) + "  PackSize: " + Str(packed);
    out.Line(label);
}

void WritePlainFlagAndLabel(OutputWriter& out, int32_t blockId) {
    out.Line("  Data.b 0   ;Datei ist unkomprimiert");
    out.Line("  File" + Id(blockId) + ":");
}

void WriteBlockTail(OutputWriter& out, int32_t blockId) {
    // Must come straight after the last data, since its distance from the "File" label is the
    // buffer length.
    out.Line("  Ende" + Id(blockId) + ":");
    out.Line("  EndDataSection");
    out.Line("ProcedureReturn 1");
    out.Line("EndProcedure");
    out.Line("");
}

}  // namespace dumfr
