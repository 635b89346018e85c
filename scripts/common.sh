# Shared by run.sh and test.sh: install what is missing, then configure and build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${UPDATER_BUILD_DIR:-$ROOT/build}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# as_root_in_apt_turn COMMAND...: as_root, once no other of our scripts is using apt or dpkg.
# The test command builds the Windows toolkit beside the Linux stages, and apt fails a second
# caller instead of waiting for the first.
APT_TURN=/tmp/updater-apt.lock
as_root_in_apt_turn() {
  if [ "$(id -u)" -eq 0 ]; then flock "$APT_TURN" "$@"; else flock "$APT_TURN" sudo "$@"; fi
}

# install_packages PACKAGE...: apt-get install of those not yet installed.
install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root_in_apt_turn apt-get update -qq
    as_root_in_apt_turn env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# What the program itself needs to build; the tests add Google Benchmark for bench/, a
# private nginx with certificates of their own for the web update location, GLib's launcher
# (gio) that starts the start-with-session entry as a desktop does, and libfuse3 for a share
# that hangs.
PROGRAM_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev)
BUILD_PACKAGES=("${PROGRAM_PACKAGES[@]}" libbenchmark-dev dbus-daemon nginx-light openssl curl libglib2.0-bin
  libfuse3-dev)

# Everything: the program, the test suites and the benchmarks, with debug information.
build_updater() {
  install_packages "${BUILD_PACKAGES[@]}"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD" --parallel "$(nproc)"
}

# configure_release DIR [CMAKE_ARGUMENT...]: an optimised build of the program alone.
configure_release() {
  local dir="$1"
  shift
  install_packages "${PROGRAM_PACKAGES[@]}"
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DUPDATER_BUILD_TESTS=OFF -DUPDATER_BUILD_BENCHMARKS=OFF "$@"
}
