#!/usr/bin/env bash
# Installs what is missing, builds Updater and runs every test.
source "$(dirname "$0")/common.sh"
# Each stage says when it starts, so that a slow run shows where its time went.
stage() { echo "=== $* (at $SECONDS s)"; }

stage "Linux: build and suites"
build_updater
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)"
stage "the Windows side of the platform layer, cross-built and run under Wine"
bash "$ROOT/tests/win/build-and-run.sh"
stage "the Debian package: built, checked with lintian, installed, started and removed again"
bash "$ROOT/scripts/package.sh"
bash "$ROOT/scripts/check-package.sh"
stage "the real executable on a virtual desktop, driven through the accessibility bus"
bash "$ROOT/tests/e2e/run.sh" "$BUILD/app/updater"
stage "every test passed"
