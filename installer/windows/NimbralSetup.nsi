; The setup program of the Windows client: a per-user install that never asks
; for elevation, since the client's forced update replaces the program's files
; with the rights of the user who runs it. Built by make-setup:
;   makensis -DSOURCE=<program folder> -DOUTDIR=<folder> -DICON=<.ico>
;            [-DSIGN=<command signing the file named by its last argument>]
;            NimbralSetup.nsi
; SOURCE is the folder `cmake --install --component NimbralClient` lays out;
; every file of it is installed. The setup is named after the version record
; of SOURCE's NimbralClient.exe.

Unicode true
; This Wine and every Windows the client supports are 64-bit; a 32-bit setup
; would not even start under a 64-bit-only Wine.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!getdllversion "${SOURCE}/NimbralClient.exe" ProgramVersion_
!if ${ProgramVersion_4} == 0
  !define VERSION "${ProgramVersion_1}.${ProgramVersion_2}.${ProgramVersion_3}"
!else
  !define VERSION "${ProgramVersion_1}.${ProgramVersion_2}.${ProgramVersion_3}.${ProgramVersion_4}"
!endif

!define PROGRAM "NimbralClient.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NimbralClient"
!define SHORTCUT "$SMPROGRAMS\Nimbral.lnk"
; The client holds this mutex while it runs (its single-instance guard).
!define CLIENT_MUTEX "Local\NimbralClient_SingleInstance"
; The WebView2 runtime's client id in the registry of its updater.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; Exit code of a setup or uninstall that changed nothing because of the
; client or the folder (silent mode), as NSIS ends a run its script aborted.
!define EXIT_REFUSED 2

Name "Nimbral"
OutFile "${OUTDIR}/NimbralClient-${VERSION}-setup.exe"
; An earlier install's folder is the default; /D= overrides both.
InstallDir "$LOCALAPPDATA\Programs\Nimbral"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Nimbral ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${ProgramVersion_1}.${ProgramVersion_2}.${ProgramVersion_3}.${ProgramVersion_4}"
VIAddVersionKey /LANG=1042 "ProductName" "Nimbral"
VIAddVersionKey /LANG=1042 "CompanyName" "Nimbral"
VIAddVersionKey /LANG=1042 "LegalCopyright" "© Nimbral"
VIAddVersionKey /LANG=1042 "FileDescription" "Nimbral 설치"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"

!ifdef SIGN
  ; The uninstaller is signed before it is packed into the setup, the setup
  ; once it is written.
  !uninstfinalize '${SIGN} "%1"' = 0
  !finalize '${SIGN} "%1"' = 0
!endif

Var FinishText

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(Welcome)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"
; The system's dialog font rather than the language file's Gulim: Windows maps
; it to its UI font and links Hangul to it, where Gulim may be missing.
SetFont /LANG=${LANG_KOREAN} "MS Shell Dlg 2" 9

LangString Welcome ${LANG_KOREAN} "Nimbral을 이 사용자 계정에 설치합니다. 관리자 권한은 필요하지 않으며, 로그인 정보 등 사용자 데이터는 그대로 유지됩니다.$\r$\n$\r$\n설치하기 전에 실행 중인 Nimbral을 종료해 주세요.$\r$\n$\r$\n$_CLICK"
LangString ClientRunning ${LANG_KOREAN} "Nimbral이 실행 중입니다.$\r$\nNimbral을 종료한 후 다시 시도해 주세요."
LangString FolderTaken ${LANG_KOREAN} "$INSTDIR 폴더에 다른 파일이 있습니다.$\r$\nNimbral을 설치할 빈 폴더를 선택해 주세요."
LangString Installed ${LANG_KOREAN} "Nimbral의 설치가 완료되었습니다."
LangString WebView2Missing ${LANG_KOREAN} "Nimbral의 런처 페이지를 표시하려면 Microsoft Edge WebView2 런타임이 필요합니다. 이 PC에는 설치되어 있지 않으므로, WebView2 런타임을 설치한 후 Nimbral을 실행해 주세요."

; Waits until the client no longer runs: while its mutex exists, the user is
; asked to close it and try again. Cancel, or any silent run, ends here with
; nothing changed.
!macro DEFINE_WAIT_FOR_CLIENT prefix
Function ${prefix}WaitForClientToEnd
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${CLIENT_MUTEX}") p .r0'
    ${If} $0 == 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ClientRunning)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_REFUSED}
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_WAIT_FOR_CLIENT ""
!insertmacro DEFINE_WAIT_FOR_CLIENT "un."

; The runtime is present when its updater records a version for the machine
; (64-bit view of a 32-bit updater) or for this user.
Function WebView2RuntimeVersion
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; A folder that holds files but no client is someone else's: the uninstaller
; removes the whole program folder, so the setup never installs into it.
Function IsForeignFolder
  StrCpy $0 0
  ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
    ${DirState} "$INSTDIR" $1
    ${If} $1 == 1
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call WaitForClientToEnd
  ; The last page says what the launcher page lacks, in place of how to
  ; close the setup.
  Call WebView2RuntimeVersion
  ${If} $0 == ""
    StrCpy $FinishText "$(Installed)$\r$\n$\r$\n$(WebView2Missing)"
  ${Else}
    StrCpy $FinishText "$(MUI_TEXT_FINISH_INFO_TEXT)"
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  Call IsForeignFolder
  ${If} $0 == 1
    Abort
  ${EndIf}
FunctionEnd

Section
  ; The client may have been started, or the folder given with /D=, since
  ; the setup began.
  Call WaitForClientToEnd
  Call IsForeignFolder
  ${If} $0 == 1
    MessageBox MB_OK|MB_ICONSTOP "$(FolderTaken)" /SD IDOK
    SetErrorLevel ${EXIT_REFUSED}
    Quit
  ${EndIf}

  ; Over an existing install the program's files are replaced; the user's
  ; data (token file, browser data) lives outside this folder.
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Nimbral"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Nimbral"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetShellVarContext current
  Call un.WaitForClientToEnd
FunctionEnd

Section Uninstall
  Call un.WaitForClientToEnd
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The whole folder: files an update added and the ".old" files it left go
  ; with it. The user's data lives elsewhere and stays.
  RMDir /r "$INSTDIR"
SectionEnd
