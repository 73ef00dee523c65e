/*
 * Holds the expected text of a generated block in pieces that a test joins: one of two heads, the
 * block's own data lines, then the shared tail. A head stops right after the Start label, where
 * the length and the flag follow, and the tail takes over at the Ende label. The raw strings keep
 * quotes and backslashes as they stand but end their lines with a bare LF, while the generated
 * sources use CR LF, so a comparison has to convert them.
 */
#pragma once

// The file blocks as a PureBasic programmer reads them, written out line by line (UTF-8 here,
// Windows-1252 in the output). "{39}" and "{400}" mark the lines of one dialect; {ID}, {LABEL}
// and {NAME} stand for the block id, the label and the file name.

namespace dumfr::testing {

// Restore moves the read position to the Start label, so the two Reads take the length first and
// the flag second; the data lines must keep that order. For a packed file, mode 1 returns a newly
// allocated buffer that the procedure does not free. Three places differ by dialect, each with a
// {39} line followed by its {400} line. The indent after the marker belongs to the output: "{39}
// If" becomes a line with four spaces.
inline constexpr char kDataSectionHead[] =
    R"x(Procedure Extract_{LABEL}(Zielpfad.s, Modus.l) ;Modus.l -> 0=Datei Extrahieren ; 1=Speicheradresse als Rückgabewert ; 2=Dateilänge als Rückgabewert ; 3=Kompressionsstatus als Rückgabewert (1=komprimiert, 0=unkompriniert)
  If Right(Zielpfad.s, 1) <> "\"
   Zielpfad.s+"\"
  EndIf
  StartBuffer.l   = ?File{ID}
  BufferLength.l  = ?Ende{ID}-?File{ID}
  Restore start{ID}
  Read OriginalLength.l
  Read KompressStatus.b
  If Modus.l = 1   ;Speicheradresse als Rückgabewert
    If KompressStatus.b = 0
      ProcedureReturn StartBuffer.l
    Else
      *FileBuffer = AllocateMemory(OriginalLength)
      If *FileBuffer
        Unpacklength.l = UnpackMemory(StartBuffer, *FileBuffer)
        If Unpacklength.l = OriginalLength
          ProcedureReturn *FileBuffer
        EndIf
      EndIf
    EndIf
  ElseIf Modus.l = 2   ;Dateilänge als Rückgabewert
    ProcedureReturn OriginalLength.l
  ElseIf Modus.l = 3 ;Kompressionsstatus als Rückgabewert (1=komprimiert, 0=unkompriniert)
    ProcedureReturn KompressStatus.b
  ElseIf Modus = 0 ;Extrahiere die Datei
{39}    If FileExists(Zielpfad.s+"{NAME}") = 1
{400}    If FileSize(Zielpfad.s+"{NAME}") >= 0
      ProcedureReturn 2
    EndIf
    If KompressStatus = 0
      If CreateFile(0, Zielpfad.s+"{NAME}")
{39}        WriteData(StartBuffer.l, OriginalLength)
{400}        WriteData(0, StartBuffer.l, OriginalLength)
        CloseFile(0)
      EndIf
    ElseIf KompressStatus = 1 ;Entpacke erst die daten
      *ZielBuffer = AllocateMemory(OriginalLength)
      If *ZielBuffer
        Unpacklength.l = UnpackMemory(StartBuffer, *ZielBuffer)
        If Unpacklength.l = OriginalLength
          If CreateFile(0, Zielpfad.s+"{NAME}")
{39}            WriteData(*ZielBuffer, Unpacklength.l)
{400}            WriteData(0, *ZielBuffer, Unpacklength.l)
            CloseFile(0)
            FreeMemory(*ZielBuffer)
          EndIf
        EndIf
      EndIf
    EndIf
  EndIf

  DataSection
  Start{ID}:
)x";

// Has no unpacking branch: mode 1 returns the address of the included bytes directly, and mode 0
// writes a file just when the flag is 0. The flag is still read, because mode 3 returns it. Only
// two places differ by dialect here.
inline constexpr char kIncludeBinaryHead[] =
    R"x(Procedure Extract_{LABEL}(Zielpfad.s, Modus.l) ;Modus.l -> 0=Datei Extrahieren ; 1=Speicheradresse als Rückgabewert ; 2=Dateilänge als Rückgabewert ; 3=Kompressionsstatus als Rückgabewert (1=komprimiert, 0=unkompriniert)
  If Right(Zielpfad.s, 1) <> "\"
   Zielpfad.s+"\"
  EndIf
  StartBuffer.l   = ?File{ID}
  BufferLength.l  = ?Ende{ID}-?File{ID}
  Restore start{ID}
  Read OriginalLength.l
  Read KompressStatus.b
  If Modus.l = 1   ;Speicheradresse als Rückgabewert
      ProcedureReturn StartBuffer.l
  ElseIf Modus.l = 2   ;Dateilänge als Rückgabewert
    ProcedureReturn OriginalLength.l
  ElseIf Modus.l = 3 ;Kompressionsstatus als Rückgabewert (1=komprimiert, 0=unkompriniert)
    ProcedureReturn KompressStatus.b
  ElseIf Modus = 0 ;Extrahiere die Datei
{39}    If FileExists(Zielpfad.s+"{NAME}") = 1
{400}    If FileSize(Zielpfad.s+"{NAME}") >= 0
      ProcedureReturn 2
    EndIf
    If KompressStatus = 0
      If CreateFile(0, Zielpfad.s+"{NAME}")
{39}        WriteData(StartBuffer.l, OriginalLength)
{400}        WriteData(0, StartBuffer.l, OriginalLength)
        CloseFile(0)
      EndIf
    EndIf
  EndIf

  DataSection
  Start{ID}:
)x";

// Opens with the Ende label, so that ?Ende{ID}-?File{ID} in the head spans exactly what lies
// between the two labels. The empty line at the end is part of the block and separates it from
// what follows.
inline constexpr char kBlockTail[] = R"x(  Ende{ID}:
  EndDataSection
ProcedureReturn 1
EndProcedure

)x";

// The four empty lines after the stars belong to the banner.
inline constexpr char kBannerDataSection[] =
    R"x(;*****************************************************************************************************
;********** Diese Datei wurde mit Datenumformer*******************************************************
;*****************************************************************************************************




)x";

// Differs from the other banner in its second line, where "erstellt" follows the name, so the two
// can't share one constant.
inline constexpr char kBannerIncludeBinary[] =
    R"x(;*****************************************************************************************************
;********** Diese Datei wurde mit Datenumformer erstellt**********************************************
;*****************************************************************************************************




)x";

}  // namespace dumfr::testing
