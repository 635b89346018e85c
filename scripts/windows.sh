#!/usr/bin/env bash
# Builds the Windows program on Debian: static OpenSSL and Qt for mingw-w64 (built once into
# a cache, see windows-toolkit.sh), then Updater.exe and its test suites from this CMake
# project, then the installer Updater-Setup-VERSION.exe with NSIS.
#   UPDATER_WINDOWS_BUILD_DIR   where the Windows build goes (default: build-windows)
source "$(dirname "$0")/common.sh"
shopt -s inherit_errexit

WIN_BUILD="${UPDATER_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
install_packages cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 nsis

started=$(date +%s)
TOOLKIT="$(bash "$ROOT/scripts/windows-toolkit.sh" | tee /dev/stderr | tail -1)"
echo "Toolkit ready in $(($(date +%s) - started)) s: $TOOLKIT"

started=$(date +%s)
# A build made against another toolkit holds its paths (OpenSSL's among CMake's cached
# values) and its objects: start it afresh.
if [ -e "$WIN_BUILD" ] && [ "$(cat "$WIN_BUILD/toolkit.path" 2> /dev/null)" != "$TOOLKIT" ]; then
  echo "The Windows build in $WIN_BUILD was not made with this toolkit: building it afresh"
  rm -rf "$WIN_BUILD"
fi
mkdir -p "$WIN_BUILD"
echo "$TOOLKIT" > "$WIN_BUILD/toolkit.path"
cmake -S "$ROOT" -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/WindowsStaticToolchain.cmake" \
  -DUPDATER_WINDOWS_TOOLKIT="$TOOLKIT" -DUPDATER_BUILD_TESTS=ON -DUPDATER_BUILD_BENCHMARKS=OFF \
  > "$WIN_BUILD/configure.log" 2>&1 || { cat "$WIN_BUILD/configure.log"; exit 1; }
nice cmake --build "$WIN_BUILD" -j2
echo "Windows program and suites built in $(($(date +%s) - started)) s"

EXE="$WIN_BUILD/app/Updater.exe"
# One executable that runs from any folder: it may import only what every Windows has.
imports="$(x86_64-w64-mingw32-objdump -p "$EXE" | sed -n 's/^\s*DLL Name: //p' | sort -u)"
unexpected="$(grep -viE '^(api-ms-win-[a-z0-9-]+|advapi32|comdlg32|crypt32|d2d1|d3d11|d3d9|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|mpr|msvcrt|netapi32|ole32|oleaut32|setupapi|shell32|shcore|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32|iphlpapi|dnsapi|secur32|bcrypt|ncrypt|authz|winhttp|wininet)\.dll$' <<< "$imports" || true)"
if [ -n "$unexpected" ]; then
  echo "Updater.exe needs DLLs that Windows does not bring: $unexpected" >&2
  exit 1
fi

# The installer carries a stripped copy; the build keeps its symbols for debugging.
STAGE="$WIN_BUILD/installer"
rm -rf "$STAGE"
mkdir -p "$STAGE"
x86_64-w64-mingw32-strip -o "$STAGE/Updater.exe" "$EXE"
VERSION="$(sed -nE 's/^project\(Updater VERSION ([0-9.]+).*/\1/p' "$ROOT/CMakeLists.txt")"
makensis -V2 -WX -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTPUT="$WIN_BUILD/Updater-Setup-$VERSION.exe" \
  -DICON="$ROOT/ui/main/icons/updater.ico" "$ROOT/packaging/windows/installer.nsi"

echo "Updater.exe: $(stat -c %s "$STAGE/Updater.exe") bytes stripped, $(stat -c %s "$EXE") with symbols"
echo "Installer:   $WIN_BUILD/Updater-Setup-$VERSION.exe, $(stat -c %s "$WIN_BUILD/Updater-Setup-$VERSION.exe") bytes"
