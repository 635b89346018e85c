#!/usr/bin/env bash
# Installs what is missing, builds Updater for Linux and for Windows and runs every test.
source "$(dirname "$0")/common.sh"
# Each stage says when it starts, so that a slow run shows where its time went.
stage() { echo "=== $* (at $SECONDS s)"; }

# The static Qt and OpenSSL for Windows take the longest to build, once per machine: they are
# built from the start at the lowest priority, so that they take the time the Linux stages
# leave unused (downloads, waits in the suites) and none they need.
mkdir -p "$BUILD"
toolkit_log="$BUILD/windows-toolkit.log"
setsid nice -n 19 bash "$ROOT/scripts/windows-toolkit.sh" > "$toolkit_log" 2>&1 &
toolkit=$!
trap 'kill -- -"$toolkit" 2> /dev/null || true' EXIT

stage "Linux: build and suites (the Windows toolkit builds beside it: $toolkit_log)"
build_updater
(cd "$BUILD" && ctest --output-on-failure --parallel "$(nproc)")
stage "the Windows side of the platform layer, cross-built and run under Wine"
bash "$ROOT/tests/win/build-and-run.sh"
stage "the Debian package: built, checked with lintian, installed, started and removed again"
bash "$ROOT/scripts/package.sh"
bash "$ROOT/scripts/check-package.sh"
stage "the real executable on a virtual desktop, driven through the accessibility bus"
bash "$ROOT/tests/e2e/run.sh" "$BUILD/app/updater"

stage "Windows: the static Qt and OpenSSL, built once into a cache outside the clone"
wait "$toolkit" || { tail -60 "$toolkit_log"; echo "The Windows toolkit did not build: $toolkit_log" >&2; exit 1; }
trap - EXIT
tail -3 "$toolkit_log"
stage "Windows: Updater.exe, its suites and the installer"
bash "$ROOT/scripts/windows.sh"
stage "Windows: the suites under Wine"
bash "$ROOT/tests/wine/run-suites.sh"
stage "Windows: the installed program on a virtual desktop under Wine"
bash "$ROOT/tests/wine/walk.sh"
stage "every test passed"
