; Shopvane's installer for 64-bit Windows, made by scripts/windows (which fills in the @...@).
Unicode true
Target amd64-unicode
!include "MUI2.nsh"

Name "Shopvane"
OutFile "@OUT@"
InstallDir "$PROGRAMFILES64\Shopvane"
RequestExecutionLevel admin
VIProductVersion "@VERSION@.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "Shopvane"
VIAddVersionKey /LANG=2052 "FileVersion" "@VERSION@"
VIAddVersionKey /LANG=2052 "FileDescription" "Shopvane 安装程序"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Shopvane"

Section
    SetOutPath "$INSTDIR"
    File /r "@STAGE@\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\Shopvane"
    CreateShortcut "$SMPROGRAMS\Shopvane\Shopvane.lnk" "$INSTDIR\shopvane.exe"
    CreateShortcut "$SMPROGRAMS\Shopvane\卸载 Shopvane.lnk" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Shopvane"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "@VERSION@"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\shopvane.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
SectionEnd

; The seller's history under %APPDATA% stays: it is theirs.
Section "Uninstall"
    SetShellVarContext all
    RMDir /r "$SMPROGRAMS\Shopvane"
    RMDir /r "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
