; The Windows installer: a per-user installation into %LOCALAPPDATA%\Programs\Updater, a
; folder the user may write, so the program keeps its settings beside the executable.
; makensis -DVERSION=x.y.z -DSTAGE=<folder holding Updater.exe> -DOUTPUT=<setup.exe> -DICON=<.ico>
;
; Silent use: Updater-Setup-VERSION.exe /S [/D=C:\Some\Folder]   (/D= comes last, unquoted)
;             Uninstall.exe /S [/REMOVESETTINGS]
; The uninstaller keeps the user's settings and update history unless asked to remove them.

; A 64-bit installer for the 64-bit program; it also runs where only 64-bit Wine is installed.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "Updater"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  ; A running copy holds its executable open; say so instead of leaving an old one behind.
  ClearErrors
  File "${STAGE}\${PRODUCT}.exe"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\${PRODUCT}.exe could not be written. Quit Updater and run the installer again." /SD IDOK
    Abort "$INSTDIR\${PRODUCT}.exe could not be written"
  ${EndIf}
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "-un.Program"
  Delete "$INSTDIR\${PRODUCT}.exe"
  ${If} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
    MessageBox MB_OK|MB_ICONSTOP "$INSTDIR\${PRODUCT}.exe is in use. Quit Updater and uninstall again." /SD IDOK
    Abort "$INSTDIR\${PRODUCT}.exe is in use"
  ${EndIf}
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Starting with Windows must not name a program that is gone; another copy's entry stays.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\${PRODUCT}.exe"'
  ${OrIf} $0 == "$INSTDIR\${PRODUCT}.exe"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
SectionEnd

Section /o "un.Settings and update history" SectionSettings
  Delete "$INSTDIR\updater.conf"
  Delete "$INSTDIR\updater.ini"
  Delete "$INSTDIR\programs.conf"
  Delete "$INSTDIR\history.log"
  Delete "$INSTDIR\trusted-keys"
  Delete "$INSTDIR\update-ca.pem"
SectionEnd

Section "-un.Folder"
  ; Only an empty folder goes: whatever else the user keeps there stays.
  RMDir "$INSTDIR"
SectionEnd

; After the sections, which it refers to.
Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionSettings}
  ${EndIf}
FunctionEnd
