; The Windows installer: Datenumformer.exe and dumfr.exe into Program Files, a Start-menu
; entry, an uninstaller with its entry in the list of installed programs, and on request
; dumfr.exe on the system's PATH.
;
;   makensis -DVERSION=1.21 -DPROGRAMS=<folder of both .exe> -DOUTFILE=<setup.exe> datenumformer.nsi
;
; Silent: setup.exe /S [/ADDTOPATH] [/D=folder]; Uninstall.exe /S.

Unicode true
; The 32-bit stub does not run under a 64-bit-only Wine, and the programs are 64-bit anyway.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
!include WinMessages.nsh
${UnStrRep}
${StrStr}

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Datenumformer"
!define ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "Datenumformer ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Datenumformer"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
BrandingText "Datenumformer ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "Datenumformer"
VIAddVersionKey /LANG=0 "FileDescription" "Datenumformer ${VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "Datenumformer-Team"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) the Datenumformer authors, MIT license"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  ; /ADDTOPATH chooses the PATH section in a silent install.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ADDTOPATH" $1
  ${IfNot} ${Errors}
    SectionSetFlags 1 ${SF_SELECTED}
  ${EndIf}
FunctionEnd

Section "Datenumformer" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\Datenumformer.exe"
  File "${PROGRAMS}\dumfr.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Datenumformer"
  CreateShortCut "$SMPROGRAMS\Datenumformer\Datenumformer.lnk" "$INSTDIR\Datenumformer.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Datenumformer"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "Datenumformer-Team"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\Datenumformer.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" $0
SectionEnd

Section /o "dumfr.exe on PATH" SecPath
  ReadRegStr $0 HKLM "${ENVIRONMENT}" "Path"
  ${StrStr} $1 "$0;" "$INSTDIR;"
  ${If} $1 == ""
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" $0
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=1000
  ${EndIf}
  ; The uninstaller takes it out again only when this installer put it in.
  WriteRegDWORD HKLM "${KEY}" "AddedToPath" 1
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ReadRegDWORD $0 HKLM "${KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 HKLM "${ENVIRONMENT}" "Path"
    ${UnStrRep} $1 "$1;" "$INSTDIR;" ""
    StrCpy $2 $1 1 -1
    ${If} $2 == ";"
      StrCpy $1 $1 -1
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT}" "Path" $1
    SendMessage ${HWND_BROADCAST} ${WM_WININICHANGE} 0 "STR:Environment" /TIMEOUT=1000
  ${EndIf}
  Delete "$SMPROGRAMS\Datenumformer\Datenumformer.lnk"
  RMDir "$SMPROGRAMS\Datenumformer"
  Delete "$INSTDIR\Datenumformer.exe"
  Delete "$INSTDIR\dumfr.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
