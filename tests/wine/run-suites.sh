#!/usr/bin/env bash
# Runs the test suites of a Windows build (scripts/windows.sh) under Wine, through CTest,
# whose cross-compiling emulator is Wine. Arguments go to ctest (e.g. -R Name).
source "$(dirname "$0")/../../scripts/common.sh"

WIN_BUILD="${UPDATER_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
[ -f "$WIN_BUILD/CTestTestfile.cmake" ] || { echo "No Windows build in $WIN_BUILD: run scripts/windows.sh" >&2; exit 1; }

source "$ROOT/tests/wine/WinePrefix.sh"
# The offscreen platform of a Windows Qt draws text with FreeType from a font folder.
# (Wine hands QT_ variables over only under a WINE prefix.)
export WINEQT_QPA_FONTDIR="Z:\\usr\\share\\fonts\\truetype\\dejavu"
install_packages fonts-dejavu-core

cd "$WIN_BUILD"
ctest --output-on-failure --parallel 2 "$@"
