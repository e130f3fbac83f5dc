; The Windows installer of Tavrel, written with NSIS (Debian's makensis) by scripts/release-windows.sh:
;
;   makensis -DVERSION=1.0.0 -DSTAGE=<staged files> -DLISTS=<file lists> -DOUTFILE=<setup.exe>
;            -DICON=<Tavrel.ico> -DSIZE_KB=<installed size> [-DWEBSITE=https://...] Tavrel.nsi
;
; STAGE holds VST3/Tavrel.vst3 (the bundle) and program/ (the tools and the documents); LISTS the
; lists of those files that scripts/release-windows.sh writes (install-files.nsh,
; uninstall-files.nsh), so the uninstaller removes exactly what the installer put in place.
;
; It installs Tavrel.vst3 into the common VST3 folder, where every Windows host looks, and the rest
; into Program Files\QUILLMEREFX\Tavrel; registers the uninstaller in Apps; asks for administrator
; rights; replaces an installation already there (older, newer or the same) after removing it with
; its own uninstaller; and runs silently with /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all

!include "MUI2.nsh"

!define PRODUCT "Tavrel"
!define MAKER "QUILLMEREFX"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrel"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
BrandingText "${MAKER} ${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${MAKER}, GNU General Public License version 3"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_WELCOMEPAGE_TEXT "Tavrel ${VERSION} is a VST3 effect for layered sounds.$\r$\n$\r$\nThe plug-in goes into the common VST3 folder, where every Windows host finds it; the tools, the manual pages and the notices into Program Files\${MAKER}\${PRODUCT}. An installation already there is replaced.$\r$\n$\r$\nClose your DAW before you continue, then let it rescan its plug-ins."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/program/LICENSE.txt"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    ; Where the plug-in goes is fixed: the common VST3 folder.
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Tavrel"
    ; An installation already there, of any version: removed by its own uninstaller first, so one
    ; installation remains, with no file of the old one that this one does not have.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $0 "" fresh
    IfFileExists "$0\Uninstall.exe" 0 fresh
    DetailPrint "Removing the installation in $0"
    ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
    Delete "$0\Uninstall.exe"
    RMDir "$0"
fresh:

    ; The common VST3 folder is made when no host or plug-in made it before; then the uninstaller
    ; may take it away again once it is empty.
    StrCpy $2 0
    IfFileExists "$COMMONFILES64\VST3\*.*" +2 0
    StrCpy $2 1

    !include "${LISTS}/install-files.nsh"

    WriteUninstaller "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    !ifdef WEBSITE
        WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    !endif
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "MadeVst3Folder" $2
SectionEnd

Section "Uninstall"
    ; Exactly the files the installer put in place, then their folders where they are empty: a
    ; file of the user's, or another plug-in in the VST3 folder, stays.
    !include "${LISTS}/uninstall-files.nsh"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "MadeVst3Folder"
    StrCmp $0 1 0 +2
    RMDir "$COMMONFILES64\VST3"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${MAKER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
