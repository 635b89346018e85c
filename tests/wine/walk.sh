#!/usr/bin/env bash
# The walk of the Windows program under Wine, on a virtual X display: Wine's own desktop
# shell (taskbar and notification area) as the tray host, the installer run silently, the
# program installed started, an update of a running Windows program applied through the
# window, the Run value, the command line, and the uninstaller.
# Usage: bash tests/wine/walk.sh   (after scripts/windows.sh; UPDATER_WINDOWS_BUILD_DIR as there)
# Screenshots go to the work folder; UPDATER_SCREENSHOTS=docs/screenshots refreshes the README's.
source "$(dirname "$0")/../../scripts/common.sh"
shopt -s inherit_errexit
install_packages xvfb xdotool x11-utils imagemagick g++-mingw-w64-x86-64-posix

WIN_BUILD="${UPDATER_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
VERSION="$(sed -nE 's/^project\(Updater VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")"
SETUP="$WIN_BUILD/Updater-Setup-$VERSION.exe"
[ -f "$SETUP" ] || { echo "No installer at $SETUP: run scripts/windows.sh first." >&2; exit 1; }
WORK="$(mktemp -d /tmp/updater-wine-walk.XXXXXX)"
SCREENSHOTS="${UPDATER_SCREENSHOTS:-$WORK/screenshots}"
mkdir -p "$SCREENSHOTS"

# A virtual display first: Wine takes its graphics driver from it.
display=99
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp > "$WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.05; done

source "$ROOT/tests/wine/WinePrefix.sh"
walk_done=0
finish() {
  local status=$?
  stop_wine
  kill "$xvfb_pid" 2> /dev/null || true
  if [ "$walk_done" -ne 1 ]; then
    echo "The walk failed; its folder is kept for a look: $WORK" >&2
  else
    rm -rf "$WORK"
  fi
  exit "$status"
}
trap finish EXIT

started=$(date +%s)
step() { echo "[$(($(date +%s) - started)) s] $*"; }
fail() {
  echo "FAILED: $*" >&2
  import -window root -display "$DISPLAY" "$WORK/failure.png" 2> /dev/null && echo "Screen: $WORK/failure.png" >&2
  exit 1
}
# wait_for SECONDS WHAT COMMAND...: until COMMAND succeeds; the deadline only ends a hang.
wait_for() {
  local seconds="$1" what="$2" deadline
  shift 2
  deadline=$(($(date +%s) + seconds))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "$what"
    sleep 0.2
  done
}
shot() { import -window root -display "$DISPLAY" "$SCREENSHOTS/$1.png"; }
unix_path() { "$WINE" winepath -u "$1" 2> /dev/null | tr -d '\r'; }
# Runs a Windows program to its end; its standard output (CR LF) becomes plain lines.
run_windows() { "$WINE" "$@" 2> "$WORK/last-stderr.txt" | tr -d '\r'; }
# A Windows program under Wine shows its Windows path as its command line (Wine's tasklist
# lists nothing).
process_running() {
  ps -eo args= | WANTED="$1" awk 'index(tolower($0), tolower(ENVIRON["WANTED"])) == 1 { found = 1 } END { exit !found }'
}
not() { ! "$@"; }

# The tray host: Wine's desktop with its taskbar and notification area, which every program
# of the prefix then opens its windows in.
"$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f > /dev/null 2>&1
"$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f > /dev/null 2>&1
"$WINE" explorer /desktop=shell,1024x768 > "$WORK/explorer.log" 2>&1 &
desktop_shown() { xdotool search --name "Wine desktop" > /dev/null; }
wait_for 120 "Wine's desktop did not appear" desktop_shown

step "install silently into the user's programs folder"
"$WINE" "$SETUP" /S
LOCALAPPDATA="$(run_windows cmd /c echo %LOCALAPPDATA%)"
INSTDIR_WIN="$LOCALAPPDATA\\Programs\\Updater"
INSTDIR="$(unix_path "$INSTDIR_WIN")"
wait_for 60 "the installer wrote no Updater.exe" test -f "$INSTDIR/Uninstall.exe"
[ -f "$INSTDIR/Updater.exe" ] || fail "no $INSTDIR/Updater.exe"
PROGRAMS_MENU="$(unix_path "$(run_windows cmd /c echo %APPDATA%)\\Microsoft\\Windows\\Start Menu\\Programs")"
[ -f "$PROGRAMS_MENU/Updater.lnk" ] || fail "no Start menu entry in $PROGRAMS_MENU"
run_windows reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Updater' /v DisplayVersion \
  | grep -q "$VERSION" || fail "no uninstall entry"

step "a Windows program installed at C:\\Apps\\Tool, and version 2 of it published on drive U:"
tool_source="$WORK/tool.c"
cat > "$tool_source" << 'EOF'
#include <windows.h>
/* Stays until ended, as a user's program does; version 2 is a different executable. */
int main(void) { volatile int version = VERSION; Sleep(600000); return version; }
EOF
APPS="$(unix_path 'C:\Apps')"
mkdir -p "$APPS/Tool" "$WORK/share/Updates/Tool"
x86_64-w64-mingw32-gcc -O2 -DVERSION=1 -o "$APPS/Tool/Tool.exe" "$tool_source"
x86_64-w64-mingw32-gcc -O2 -DVERSION=2 -o "$WORK/share/Updates/Tool/Tool.exe" "$tool_source"
printf '1\r\n' > "$APPS/Tool/version.info"
printf '2\r\n' > "$WORK/share/Updates/Tool/version.info"
printf 'Caf\xe9 notes\r\n' > "$WORK/share/Updates/Tool/readme.txt"
ln -s "$WORK/share" "$WINEPREFIX/dosdevices/u:"

# The records as the program lays them out: id, then name, path and version as counted
# strings of 255, 255 and 10 bytes in code page 1252, then one byte (for an update: copy
# the whole folder).
write_records() {
  python3 - "$@" << 'EOF'
import struct, sys
out, *rows = sys.argv[1:]
def counted(text, size):
    data = text.encode("cp1252")
    return bytes([len(data)]) + data + bytes(size - len(data))
with open(out, "wb") as f:
    for row in rows:
        id, name, path, version, last = row.split("|")
        f.write(struct.pack("<i", int(id)) + counted(name, 255) + counted(path, 255) + counted(version, 10) + bytes([int(last)]))
EOF
}
write_records "$WORK/share/Updates/update.conf" '1|Tool|C:\Apps\Tool\Tool.exe|2|1'
write_records "$INSTDIR/programs.conf" '1|Tool|C:\Apps\Tool\|1|0'
printf 'U:\\Updates\\\r\n' > "$INSTDIR/updater.conf"

step "--check finds the update from the Windows path of the update folder"
set +e
check_output="$(run_windows "$INSTDIR/Updater.exe" --check)"
check_status=$?
set -e
[ "$check_status" -eq 1 ] || fail "--check ended with $check_status: $check_output $(cat "$WORK/last-stderr.txt")"
grep -qx '1 - Tool | 2' <<< "$check_output" || fail "--check printed: $check_output"

step "the program runs in the notification area and announces the update"
"$WINE" 'C:\Apps\Tool\Tool.exe' > /dev/null 2>&1 &
wait_for 60 "Tool.exe did not start" process_running "C:\\Apps\\Tool\\Tool.exe"
"$WINE" "$INSTDIR_WIN\\Updater.exe" > "$WORK/updater.log" 2>&1 &
wait_for 60 "Updater.exe did not start" process_running "$INSTDIR_WIN\\Updater.exe"
sleep 3 # for the screenshot only: the balloon and the window settle
shot balloon-wine

step "--update-all is handed to the window, which ends the running Tool.exe and updates it"
set +e
update_output="$(run_windows "$INSTDIR/Updater.exe" --update-all --close-running)"
update_status=$?
set -e
[ "$update_status" -eq 0 ] || fail "--update-all ended with $update_status: $update_output $(cat "$WORK/last-stderr.txt")"
grep -qP '^Tool\tupdated\t1 -> 2\tmoved ([0-9.]+ (bytes|KiB)) of \1$' <<< "$update_output" || fail "--update-all printed: $update_output"
cmp -s "$APPS/Tool/Tool.exe" "$WORK/share/Updates/Tool/Tool.exe" || fail "Tool.exe is not version 2"
cmp -s "$APPS/Tool/readme.txt" "$WORK/share/Updates/Tool/readme.txt" || fail "the whole folder was not copied"
[ "$(od -An -c "$APPS/Tool/version.info" | tr -d ' \n')" = '2\r\n' ] || fail "version.info is not 2"
wait_for 30 "Tool.exe still runs" not process_running "C:\\Apps\\Tool\\Tool.exe"
write_records "$WORK/expected-programs.conf" '1|Tool|C:\Apps\Tool\|2|0'
cmp "$INSTDIR/programs.conf" "$WORK/expected-programs.conf" || fail "programs.conf is not as expected"

step "--history tells the update"
history_output="$(run_windows "$INSTDIR/Updater.exe" --history)"
grep -q 'Tool' <<< "$history_output" || fail "--history printed: $history_output"

desktop="$(xdotool search --name "Wine desktop" | head -1)"
# Keys through XTEST: Wine takes no synthetic events.
xdotool windowactivate --sync "$desktop" 2> /dev/null || xdotool windowfocus --sync "$desktop" 2> /dev/null || true
sleep 1 # for the screenshot only
shot update-finished-wine
# The window tells the end of the update it ran for the command.
xdotool key Return
sleep 1

step "\"Start Program With Windows\" writes the Run value"
# The menu bar: Check For Updates, Updateable Programs, Options; in Options the third entry.
xdotool key --delay 300 alt Right Right Down
sleep 0.5
shot options-menu-wine
xdotool key --delay 300 Down Down Return
run_key() { run_windows reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Updater; }
wait_for 30 "no Run value" run_key
run_key | grep -qF "\"$INSTDIR_WIN\\Updater.exe\"" || fail "Run value: $(run_key)"

step "the Programs dialog"
xdotool key --delay 300 alt Right Return
sleep 1 # for the screenshot only
shot programs-dialog-wine
xdotool key Escape
sleep 0.5

step "Exit Application"
xdotool key --delay 300 alt Right Right Right Return
wait_for 30 "Updater.exe still runs" not process_running "$INSTDIR_WIN\\Updater.exe"

step "uninstall silently: the program goes, the settings stay"
"$WINE" "$INSTDIR/Uninstall.exe" /S
wait_for 60 "Updater.exe was not removed" not test -e "$INSTDIR/Updater.exe"
wait_for 60 "the uninstaller stayed" not test -e "$INSTDIR/Uninstall.exe"
[ ! -e "$PROGRAMS_MENU/Updater.lnk" ] || fail "the Start menu entry stayed"
[ -f "$INSTDIR/programs.conf" ] && [ -f "$INSTDIR/updater.conf" ] || fail "the settings went"
if run_key > /dev/null 2>&1; then fail "the Run value stayed"; fi

step "install again, then uninstall with the settings"
"$WINE" "$SETUP" /S
wait_for 60 "the second install wrote no Updater.exe" test -f "$INSTDIR/Uninstall.exe"
"$WINE" "$INSTDIR/Uninstall.exe" /S /REMOVESETTINGS
wait_for 60 "the folder stayed" not test -e "$INSTDIR"

step "done"
walk_done=1
