; The Windows installer of Quindle 3D Screen Saver: one setup program for
; both builds. scripts/release runs makensis on this with
;   /DVERSION=X.Y.Z          the project's version (CMakeLists.txt)
;   /DSCR32=PATH /DSCR64=PATH the two quindle3d.scr to install
;   /DOUTFILE=PATH           the setup program to write
;   /DICON=PATH              the product's icon (host/quindle3d.ico)
;   /DSAVER_KB=N             the larger .scr's size in KB ("Space required")
;   /DYEAR=YYYY              the release's year (the copyright line)
;   /DSET_VERSION_STRINGS=PATH  release/set-version-strings, which gives the
;                            uninstaller its own description and file name
;                            in the version resource makensis copies into it
;   /DWIZARD_BMP=PATH        optional: the welcome and finish pages' picture
;                            (164x314, a BMP3)
;   /DSIGN=COMMAND           optional: a command run on every program NSIS
;                            writes (the uninstaller inside the build, the
;                            installer at its end) with the file's path as
;                            its last argument; it signs it in place.
;
; What it does:
;   - asks for administrator rights; runs only while no other setup or
;     uninstall of the saver runs (a named mutex; the second one is told so);
;   - over a newer installed version (the uninstall entry's DisplayVersion)
;     asks first, default No; silently it refuses unless /ALLOWDOWNGRADE;
;     the same version again is a repair and goes ahead;
;   - on 64-bit Windows copies the 64-bit .scr into the native System32
;     (file-system redirection off, so the 64-bit settings window lists it),
;     on 32-bit Windows the 32-bit .scr into System32;
;   - writes its uninstaller (into /D=FOLDER when given, else the folder
;     of the version installed, else Program Files) and the "Programs and
;     Features" entry (the 64-bit registry view on 64-bit Windows);
;   - "Make it the current screen saver": the user's SCRNSAVE.EXE set to the
;     installed file, the saver turned on. Ticked on a first install, and on
;     an upgrade only when this saver is already the current one, so that
;     an upgrade keeps another saver the user chose; off with /KEEPSAVER;
;   - offers at the end to open the screen-saver settings.
; A copy of the saver that runs (the settings window holds the file while it
; shows the preview) cannot be replaced: the user is asked to close it and
; retry, or the file is replaced at the next restart, which the installer
; says, and a silent install then ends with 3010 (restart required).
;
; Before the saver's file is written or removed, whatever an earlier setup
; or uninstall left for the next restart for it is taken back
; (TakeBackPending), so that a restart never undoes this run.
;
; Command line and exit codes: see Usage below (/? shows it). The
; uninstaller: /S silent; it ends with 3010 when a running saver holds the
; file, which then goes at the next restart. The uninstall entry's quiet
; command waits for it and passes its exit code on (QUIET_UNINSTALL).

!ifndef VERSION | SCR32 | SCR64 | OUTFILE | ICON | SAVER_KB | YEAR | SET_VERSION_STRINGS
  !error "scripts/release passes VERSION, SCR32, SCR64, OUTFILE, ICON, SAVER_KB, YEAR and SET_VERSION_STRINGS"
!endif

Unicode true
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin
; Never "Ignore" a file that could not be written: that would end in success
; with the old saver still in place.
AllowSkipFiles off

!define PRODUCT "Quindle 3D Screen Saver"
!define VENDOR "Tovra Software"
!define WEBSITE "http://www.tovra.com/"
!define SCR "quindle3d.scr"
; The saver put beside the running one when that cannot be replaced now.
!define SCR_PENDING "quindle3d.new"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATEINIFILE_SENDCHANGE 3
; Exit codes beside NSIS's own (0 done, 1 cancelled by the user, 2 failed),
; with the meanings Windows Installer gives them.
!define ERROR_SUCCESS_REBOOT_REQUIRED 3010
!define ERROR_INSTALL_ALREADY_RUNNING 1618
!define ERROR_PRODUCT_VERSION 1638
; Held by a setup or an uninstall while it runs: one at a time.
!define SETUP_MUTEX "Quindle 3D Screen Saver Setup"
!define ERROR_ALREADY_EXISTS 183
; Where Windows keeps the renames and deletions of the next restart.
!define SESSION_MANAGER "System\CurrentControlSet\Control\Session Manager"
!define PENDING_RENAMES "PendingFileRenameOperations"

; The uninstall entry's quiet command, for deployment tools, which wait for
; the process they start and read its exit code. Started plainly, an NSIS
; uninstaller only copies itself into the temporary folder, starts the copy
; and ends at once with 0 (the copy stays there until the next restart);
; run in place ("_?=FOLDER", the rest of the line) it reports its real exit
; code but cannot remove its own file, nor the folder: a running program's
; file cannot be deleted (and NSIS keeps its own open). So the first
; process is cmd: it copies the uninstaller into %TEMP%, runs the copy in
; place and waits for it, removes the copy, and ends with the copy's exit
; code (delayed expansion, !errorlevel!, reads it after the copy ended).
; cmd takes the text after /c between the first and the last quote. A
; second uninstall at the same time finds the copy in use: its copy fails,
; it runs the first one's, which ends with 1618, and leaves it.
!define UNINSTALLER_TEMP "%TEMP%\quindle3d-uninstall.exe"
!define QUIET_UNINSTALL '"$SYSDIR\cmd.exe" /d /v:on /c "copy /b /y "$INSTDIR\${UNINSTALLER}" "${UNINSTALLER_TEMP}" >nul & "${UNINSTALLER_TEMP}" /S _?=$INSTDIR& set status=!errorlevel!& del "${UNINSTALLER_TEMP}"& exit !status!"'

; The uninstaller gets its own description and file name (it carries the
; setup's version resource otherwise), then its signature.
!define UNINSTALLER_STRINGS '"${SET_VERSION_STRINGS}" "%1" "FileDescription=${PRODUCT} Uninstall" "OriginalFilename=${UNINSTALLER}"'
!ifdef SIGN
  !uninstfinalize '${UNINSTALLER_STRINGS} && ${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!else
  !uninstfinalize '${UNINSTALLER_STRINGS}' = 0
!endif

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
BrandingText "${VENDOR}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${YEAR} ${VENDOR}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "quindle3d-${VERSION}-setup.exe"

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh

Var Pending  ; 1: the new saver waits for the next restart
Var Installed  ; the installed version (the uninstall entry's DisplayVersion), or ""
Var SaverPath  ; $SYSDIR\quindle3d.scr, shown on the uninstaller's confirm page

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!ifdef WIZARD_BMP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BMP}"
!endif

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for every user of this computer.$\r$\n$\r$\nIt needs administrator rights: the screen saver goes into the Windows system folder, where the screen-saver settings look for it.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the screen-saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSaverSettings
; After a replacement that waits for the restart the page asks for it:
; "Reboot now" chosen would restart Windows at one click on Finish, with
; the user's work open. (Silently nothing restarts.)
!define MUI_FINISHPAGE_REBOOTLATER_DEFAULT
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} ${VERSION} will be removed. If it is the current screen saver, the screen saver is turned off. Your own settings of the saver stay in the registry for a later install."
; The page names the saver's file, not the uninstaller's folder.
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Removing:"
!define MUI_UNCONFIRMPAGE_VARIABLE $SaverPath
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"


!define USAGE "Usage: quindle3d-${VERSION}-setup.exe [/S] [/KEEPSAVER] [/ALLOWDOWNGRADE] [/D=FOLDER]$\r$\n$\r$\n\
/S$\tinstall silently, without pages$\r$\n\
/KEEPSAVER$\tleave the current screen saver as it is$\r$\n\
/ALLOWDOWNGRADE$\tinstall over a newer installed version$\r$\n\
/D=FOLDER$\tthe uninstaller's folder (last, without quotes); the screen saver itself always goes into the Windows system folder$\r$\n$\r$\n\
Exit codes: 0 installed; 3010 installed, the running saver replaced when Windows restarts; 1 cancelled; 2 failed; 1618 another setup or uninstall of the saver runs; 1638 a newer version is installed."
!define UN_USAGE "Usage: uninstall.exe [/S]$\r$\n$\r$\n\
/S$\tuninstall silently, without pages$\r$\n$\r$\n\
Started so, it hands its work to a copy of itself and ends at once; the uninstall entry's QuietUninstallString waits for the copy and ends with its exit code.$\r$\n$\r$\n\
Exit codes: 0 removed; 3010 removed, but a running saver holds its file, which goes when Windows restarts; 1 cancelled; 1618 another setup or uninstall of the saver runs."

; Shared by the setup and the uninstaller (each needs its own copy of a
; function: PREFIX is "" or "un.").
!macro SetupFunctions PREFIX
; One setup or uninstall at a time: the mutex stays held until the process
; ends. A second one is told so and ends with 1618. Taking it is the first
; plugin call, which makes $PLUGINSDIR (a temporary name freed, then made a
; folder): a second setup starting in that moment may take the freed name
; for a temporary file of its own, and this one then ends with 2 before it
; has done anything. NSIS offers no way around that; the README says so.
Function ${PREFIX}TakeSetupMutex
  System::Call 'kernel32::CreateMutexW(p 0, i 1, w "${SETUP_MUTEX}") p .r0 ?e'
  Pop $1
  ${If} $1 == ${ERROR_ALREADY_EXISTS}
    MessageBox MB_OK|MB_ICONSTOP "Another setup or uninstall of ${PRODUCT} is running. Let it finish, then try again." /SD IDOK
    SetErrorLevel ${ERROR_INSTALL_ALREADY_RUNNING}
    Quit
  ${EndIf}
FunctionEnd

; Whether the current user's screen saver (SCRNSAVE.EXE) is this one, in
; any of the forms Windows writes: the path as the setup writes it, with
; environment variables (%SystemRoot%\system32\...), in another case, or
; its short (8.3) form, as the screen-saver settings may store it. Pushes
; 1 or 0. Redirection must be off on 64-bit Windows (UseNativeView).
Function ${PREFIX}IsCurrentSaver
  Push $0
  Push $1
  Push $2
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ExpandEnvStrings $0 $0
  StrCpy $1 0
  ${If} $0 != ""
    ${If} $0 == "$SYSDIR\${SCR}"
      StrCpy $1 1
    ${Else}
      ; The short forms of both (empty where the file is not there) name
      ; the same file when they are the same.
      GetFullPathName /SHORT $2 "$SYSDIR\${SCR}"
      GetFullPathName /SHORT $0 $0
      ${If} $2 != ""
      ${AndIf} $0 == $2
        StrCpy $1 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $0 $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Takes back what an earlier setup or uninstall left for the next restart
; for the saver: its entries in PendingFileRenameOperations (a new saver
; renamed over the file in use, or the file deleted) and the waiting
; quindle3d.new. Without that, a restart after a later install that wrote
; the file in place would put the older waiting copy over it, or delete
; it. Other programs' entries stay as they were, in their order.
; The value is a REG_MULTI_SZ of pairs: the source (\??\C:\...), then the
; destination ("" to delete, "!" first to replace), each NUL-ended, the
; list ended by one more NUL. Pairs whose source is the saver or its
; waiting copy go; the rest is moved down in place. Redirection must be
; off on 64-bit Windows (UseNativeView).
Function ${PREFIX}TakeBackPending
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
  ; 0x80000002 HKEY_LOCAL_MACHINE; 0x3 KEY_QUERY_VALUE | KEY_SET_VALUE
  System::Call 'advapi32::RegOpenKeyExW(p 0x80000002, w "${SESSION_MANAGER}", i 0, i 0x3, *p .r0) i .r9'
  ${If} $9 == 0
    StrCpy $1 0
    System::Call 'advapi32::RegQueryValueExW(p r0, w "${PENDING_RENAMES}", p 0, *i .r8, p 0, *i r1 r1) i .r9'
    ; 7 REG_MULTI_SZ
    ${If} $9 == 0
    ${AndIf} $8 == 7
    ${AndIf} $1 > 0
      ; Room for NULs a value written without them lacks (zeroed).
      IntOp $2 $1 + 8
      System::Alloc $2
      Pop $2
      System::Call 'advapi32::RegQueryValueExW(p r0, w "${PENDING_RENAMES}", p 0, p 0, p r2, *i r1 r1) i .r9'
      ${If} $9 == 0
        StrCpy $3 $2  ; the pair read
        StrCpy $4 $2  ; where the next kept pair goes
        IntPtrOp $5 $2 + $1  ; the value's end
        StrCpy $6 0  ; a pair of ours went
        ${DoWhile} $3 P< $5
          System::Call 'kernel32::lstrlenW(p r3) i .r7'
          ${If} $7 == 0
            ${Break}
          ${EndIf}
          IntOp $7 $7 + 1
          IntOp $7 $7 * 2
          IntPtrOp $8 $3 + $7
          System::Call 'kernel32::lstrlenW(p r8) i .r8'
          IntOp $8 $8 + 1
          IntOp $8 $8 * 2
          IntOp $7 $7 + $8  ; the pair's bytes
          System::Call 'kernel32::lstrcmpiW(p r3, w "\??\$SYSDIR\${SCR}") i .r8'
          System::Call 'kernel32::lstrcmpiW(p r3, w "\??\$SYSDIR\${SCR_PENDING}") i .r9'
          ${If} $8 == 0
          ${OrIf} $9 == 0
            StrCpy $6 1
            DetailPrint "Taken back from the next restart: an earlier setup's or uninstall's change of $SYSDIR\${SCR}"
          ${Else}
            System::Call 'kernel32::RtlMoveMemory(p r4, p r3, i r7)'
            IntPtrOp $4 $4 + $7
          ${EndIf}
          IntPtrOp $3 $3 + $7
        ${Loop}
        ${If} $6 == 1
          ${If} $4 P= $2
            System::Call 'advapi32::RegDeleteValueW(p r0, w "${PENDING_RENAMES}") i .r9'
          ${Else}
            System::Call '*$4(&i2 0)'
            IntPtrOp $1 $4 - $2
            IntOp $1 $1 + 2
            System::Call 'advapi32::RegSetValueExW(p r0, w "${PENDING_RENAMES}", i 0, i 7, p r2, i r1) i .r9'
          ${EndIf}
          ${If} $9 != 0
            DetailPrint "Could not take back the saver's change at the next restart (error $9)."
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Free $2
    ${EndIf}
    System::Call 'advapi32::RegCloseKey(p r0)'
  ${EndIf}
  ; The copy that waited for the restart. Should something hold it, it goes
  ; at the restart, which undoes nothing.
  ${If} ${FileExists} "$SYSDIR\${SCR_PENDING}"
    ClearErrors
    Delete "$SYSDIR\${SCR_PENDING}"
    ${If} ${Errors}
      Delete /REBOOTOK "$SYSDIR\${SCR_PENDING}"
    ${EndIf}
  ${EndIf}
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The /? switch: the usage, then the end.
Function ${PREFIX}ShowUsage
  Exch $0
  Push $1
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/?" $1
  ${IfNot} ${Errors}
    MessageBox MB_OK|MB_ICONINFORMATION $0 /SD IDOK
    SetErrorLevel 0
    Quit
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro SetupFunctions ""
!insertmacro SetupFunctions "un."

; Copies the saver of one build to $SYSDIR (redirection is off on 64-bit
; Windows). A running copy holds the file: Delete fails, and the user is
; asked to close it (Retry) or to have it replaced at the next restart
; (Cancel; also what a silent install does).
!macro PlaceSaver ID SRC
Function PlaceSaver${ID}
  retry:
    ClearErrors
    Delete "$SYSDIR\${SCR}"
    IfErrors locked
    ClearErrors
    File "/oname=$SYSDIR\${SCR}" "${SRC}"
    IfErrors locked
    DetailPrint "Installed $SYSDIR\${SCR}"
    Return
  locked:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$SYSDIR\${SCR} is in use: a copy of the screen saver runs (the screen-saver settings window runs one for its preview).$\r$\n$\r$\nClose the screen-saver settings or stop the screen saver, then click Retry.$\r$\nClick Cancel to have it replaced when Windows restarts." /SD IDCANCEL IDRETRY retry
    ClearErrors
    File "/oname=$SYSDIR\${SCR_PENDING}" "${SRC}"
    Rename /REBOOTOK "$SYSDIR\${SCR_PENDING}" "$SYSDIR\${SCR}"
    StrCpy $Pending 1
    DetailPrint "$SYSDIR\${SCR} is in use: the new version replaces it when Windows restarts."
    MessageBox MB_OK|MB_ICONINFORMATION "$SYSDIR\${SCR} is in use. The new version replaces it when Windows restarts." /SD IDOK
FunctionEnd
!macroend
!insertmacro PlaceSaver 64 "${SCR64}"
!insertmacro PlaceSaver 32 "${SCR32}"

; Program files, the registry view and redirection for this Windows.
!macro UseNativeView
  ${If} ${RunningX64}
    SetRegView 64
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend


Section "${PRODUCT}" SecSaver
  SectionIn RO
  ; The files are written by the functions above, which the section size
  ; does not count.
  AddSize ${SAVER_KB}
  !insertmacro UseNativeView
  StrCpy $Pending 0
  Call TakeBackPending
  ${If} ${RunningX64}
    Call PlaceSaver64
  ${Else}
    Call PlaceSaver32
  ${EndIf}

  ; An earlier install's uninstaller in another folder goes.
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The entry of "Programs and Features"; an earlier version's is replaced.
  FileOpen $0 "$SYSDIR\${SCR}" r
  FileSeek $0 0 END $1
  FileClose $0
  FileOpen $0 "$INSTDIR\${UNINSTALLER}" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  DeleteRegKey HKLM "${UNINST_KEY}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$SYSDIR\${SCR},0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '${QUIET_UNINSTALL}'
  WriteRegStr HKLM "${UNINST_KEY}" "URLInfoAbout" "${WEBSITE}"
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section "Make it the current screen saver" SecCurrent
  ; The current user's choice, as the screen-saver settings store it.
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\${SCR}"
  System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATEINIFILE_SENDCHANGE})'
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  DetailPrint "${PRODUCT} is the current screen saver."
SectionEnd

; After the sections: it names one.
Function .onInit
  Push "${USAGE}"
  Call ShowUsage
  Call TakeSetupMutex
  SetShellVarContext all
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $Installed HKLM "${UNINST_KEY}" "DisplayVersion"
  ; The uninstaller's folder: /D= (which NSIS has put into $INSTDIR), else
  ; the installed version's, else Program Files.
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR HKLM "${UNINST_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} ${RunningX64}
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${Else}
      StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
    ${EndIf}
  ${EndIf}
  ${GetParameters} $0

  ; Never an older version over a newer one without being asked for it.
  ${If} $Installed != ""
    ${VersionCompare} $Installed "${VERSION}" $1
    ClearErrors
    ${GetOptions} $0 "/ALLOWDOWNGRADE" $2
    ${If} $1 == 1
    ${AndIf} ${Errors}
      ${If} ${Silent}
        SetErrorLevel ${ERROR_PRODUCT_VERSION}
        Quit
      ${EndIf}
      MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 "${PRODUCT} $Installed is installed, a newer version than this one (${VERSION}).$\r$\n$\r$\nReplace it with the older version ${VERSION}?" IDYES downgrade
      SetErrorLevel ${ERROR_PRODUCT_VERSION}
      Quit
      downgrade:
    ${EndIf}
  ${EndIf}

  ; "Make it the current screen saver": on a first install, or on an
  ; upgrade where this saver is the current one already; never with
  ; /KEEPSAVER.
  StrCpy $1 1
  ${If} $Installed != ""
    ${If} ${RunningX64}
      ${DisableX64FSRedirection}
    ${EndIf}
    Call IsCurrentSaver
    Pop $1
    ${If} ${RunningX64}
      ${EnableX64FSRedirection}
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/KEEPSAVER" $2
  ${IfNot} ${Errors}
    StrCpy $1 0
  ${EndIf}
  ${If} $1 == 0
    !insertmacro UnselectSection ${SecCurrent}
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${If} $Pending == 1
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
  ${EndIf}
FunctionEnd

Function OpenSaverSettings
  ; The "Screen Saver Settings" window, with the current saver selected.
  ExecShell "" "$SYSDIR\control.exe" "desk.cpl,,@screensaver"
FunctionEnd

; ---- the uninstaller ----------------------------------------------------------

Function un.onInit
  Push "${UN_USAGE}"
  Call un.ShowUsage
  Call un.TakeSetupMutex
  SetShellVarContext all
  StrCpy $SaverPath "$SYSDIR\${SCR}"
FunctionEnd

Section "Uninstall"
  !insertmacro UseNativeView
  ; Windows must not be left pointing at a file that is gone: when the
  ; current screen saver is this one, in whatever form it is written, the
  ; setting is turned off. Another saver stays as it is.
  Call un.IsCurrentSaver
  Pop $1
  ${If} $1 == 1
    DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    System::Call 'user32::SystemParametersInfo(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_UPDATEINIFILE_SENDCHANGE})'
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "0"
    DetailPrint "The screen saver is turned off (it was ${PRODUCT})."
  ${EndIf}

  ; What an earlier setup left for the restart would bring the saver back.
  Call un.TakeBackPending
  ; A running saver (the settings window's preview) holds the file: it
  ; goes at the next restart, and the user is told so.
  ClearErrors
  Delete "$SYSDIR\${SCR}"
  ${If} ${Errors}
    Delete /REBOOTOK "$SYSDIR\${SCR}"
    SetErrorLevel ${ERROR_SUCCESS_REBOOT_REQUIRED}
    DetailPrint "$SYSDIR\${SCR} is in use: it is removed when Windows restarts."
    MessageBox MB_OK|MB_ICONINFORMATION "$SYSDIR\${SCR} is in use: a copy of the screen saver runs. It is removed when Windows restarts." /SD IDOK
  ${EndIf}
  ; This runs from a temporary copy (NSIS's own, or the one of the entry's
  ; quiet command): the folder's uninstaller can go.
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
  ; The user's settings (HKCU\Software\Tovra Software\Quindle 3D Screen
  ; Saver) stay, so that a new install keeps them.
SectionEnd
