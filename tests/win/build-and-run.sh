#!/usr/bin/env bash
# Cross-builds the Windows side of the platform layer with its test program (mingw-w64)
# and runs it under Wine, in a Wine prefix of its own that is thrown away afterwards.
# Installs the cross compiler and Wine when they are missing.
source "$(dirname "$0")/../../scripts/common.sh"

WIN_BUILD="$BUILD/win-test"
install_packages cmake ninja-build g++-mingw-w64-x86-64-posix
mkdir -p "$BUILD"

cmake -S "$ROOT/tests/win" -B "$WIN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/MingwW64Toolchain.cmake" > "$WIN_BUILD.configure.log" 2>&1 \
  || { cat "$WIN_BUILD.configure.log"; exit 1; }
cmake --build "$WIN_BUILD" -j2

source "$ROOT/tests/wine/WinePrefix.sh"

cd "$WIN_BUILD"
UPDATER_WIN_TEST_THROWAWAY_REGISTRY=1 timeout 600 "$WINE" ./WinLayerTest.exe
