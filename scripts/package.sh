#!/usr/bin/env bash
# Installs what is missing and builds the Debian package dist/updater_VERSION_ARCH.deb
# (Release, stripped, under /usr), then checks it with lintian.
source "$(dirname "$0")/common.sh"
install_packages dpkg-dev file lintian
PACKAGE_BUILD="$ROOT/build-package"
configure_release "$PACKAGE_BUILD" -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$PACKAGE_BUILD" --parallel "$(nproc)"
rm -f "$PACKAGE_BUILD"/updater_*.deb
(cd "$PACKAGE_BUILD" && cpack -G DEB >/dev/null)
mkdir -p "$ROOT/dist"
deb="$(ls "$PACKAGE_BUILD"/updater_*.deb)"
cp "$deb" "$ROOT/dist/"
deb="$ROOT/dist/$(basename "$deb")"
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
