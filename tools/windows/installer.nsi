; The installer of the program for Windows 10 and later, 64-bit. makensis is given VERSION, DEPLOY (the
; folder to deliver), ICON and OUTFILE. The operator's data lives in Documents and is never touched:
; the program makes its folder there at its first start, and the uninstaller leaves it.
; A 64-bit installer, as the program it installs.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

!define APPNAME "Ветеринарные удостоверения"
!define REGKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vetcert"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\vetcert"
InstallDirRegKey HKLM "Software\vetcert" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\vetcert.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--user-data"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "Программа работает только в 64-разрядной Windows 10 или новее."
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Section "Программа"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${DEPLOY}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\${APPNAME}"
    CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\vetcert.exe" "--user-data" "$INSTDIR\vetcert.exe" 0
    CreateShortcut "$SMPROGRAMS\${APPNAME}\Удалить программу.lnk" "$INSTDIR\uninstall.exe"
    WriteRegStr HKLM "Software\vetcert" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${REGKEY}" "DisplayName" "${APPNAME}"
    WriteRegStr HKLM "${REGKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${REGKEY}" "DisplayIcon" "$INSTDIR\vetcert.exe"
    WriteRegStr HKLM "${REGKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKLM "${REGKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${REGKEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Only what the installer put there goes; the operator's data folder in Documents stays.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk"
    Delete "$SMPROGRAMS\${APPNAME}\Удалить программу.lnk"
    RMDir "$SMPROGRAMS\${APPNAME}"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\imageformats"
    RMDir /r "$INSTDIR\translations"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\vetcert.exe"
    Delete "$INSTDIR\pg_dump.exe"
    Delete "$INSTDIR\pg_restore.exe"
    Delete "$INSTDIR\psql.exe"
    Delete "$INSTDIR\instr.chm"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${REGKEY}"
    DeleteRegKey HKLM "Software\vetcert"
SectionEnd
