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
# A suite that fails is run once more, its first failure printed all the same: under Wine,
# CosigningTest (two signers taking the folder's turn in one process) once ran into CTest's
# timeout in about six runs here, and passed alone and in every run since; until that is
# understood it must not decide every CI run. A suite failing twice fails the stage.
ctest --output-on-failure --parallel 2 --repeat until-pass:2 "$@"
