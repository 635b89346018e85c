#!/usr/bin/env bash
# Builds, once, the static OpenSSL and Qt for 64-bit Windows (mingw-w64) that the Windows
# program links, from Debian's own source packages of the versions installed on this machine
# (Qt's host tools must be of the same version). Prints the toolkit folder on its last line.
#
# The folder lives in the cache outside the clone, named after both source versions and a
# digest of the build steps below and the base toolchain file, so a change to how they are
# built builds them again, and a later run (or CI on the same machine) reuses them.
# Heavy steps run at the lowest priority so that other work on the machine comes first.
source "$(dirname "$0")/common.sh"
shopt -s inherit_errexit

CACHE="${UPDATER_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/updater-windows}"
JOBS="${UPDATER_WINDOWS_JOBS:-2}"
NICE=(nice -n 19)

install_packages dpkg-dev cmake ninja-build perl make g++-mingw-w64-x86-64-posix \
  qt6-base-dev qt6-base-dev-tools libssl-dev

# Source packages need a deb-src entry. Derive one from the machine's own Debian entries
# rather than naming a mirror here.
ensure_source_entries() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  local list=/etc/apt/sources.list.d/updater-deb-src
  if ls /etc/apt/sources.list.d/*.sources > /dev/null 2>&1; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/*.sources | as_root_in_apt_turn tee "$list.sources" > /dev/null
  elif [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list | as_root_in_apt_turn tee "$list.list" > /dev/null
  else
    echo "No Debian package sources found to derive a deb-src entry from" >&2
    exit 1
  fi
  echo "Added source package entries: $(ls $list.*)" >&2
  as_root_in_apt_turn apt-get update -qq
}

ensure_source_entries
SOURCES="$CACHE/sources"
mkdir -p "$SOURCES"

# fetch_source PACKAGE VERSION: the unpacked Debian source tree, with Debian's patches.
fetch_source() {
  local package="$1" version="$2"
  local tree="$SOURCES/$package-$version"
  if [ ! -f "$tree.unpacked" ]; then
    rm -rf "$tree" "$SOURCES/download-$package"
    mkdir -p "$SOURCES/download-$package"
    (cd "$SOURCES/download-$package" && flock "$APT_TURN" apt-get source --download-only "$package=$version" >&2) || {
      rm -rf "$SOURCES/download-$package"
      return 1
    }
    dpkg-source --no-check -x "$SOURCES/download-$package/"*.dsc "$tree" >&2
    rm -rf "$SOURCES/download-$package" "$SOURCES/"*.orig.tar.*
    touch "$tree.unpacked"
  fi
  echo "$tree"
}

# seconds_since START: whole seconds from a `date +%s` value to now.
seconds_since() { echo $(($(date +%s) - $1)); }

# The newest OpenSSL source this machine's package sources can deliver (a mirror may list
# a version it no longer holds); one already unpacked wins, so the cache stays valid.
openssl_source() {
  local versions version
  versions="$(apt-cache showsrc openssl | sed -n 's/^Version: //p' | sort -Vr)"
  for version in $versions; do
    if [ -f "$SOURCES/openssl-$version.unpacked" ]; then echo "$version"; return; fi
  done
  for version in $versions; do
    if fetch_source openssl "$version" > /dev/null; then echo "$version"; return; fi
  done
  echo "No source package of OpenSSL could be fetched (versions listed: $versions)" >&2
  return 1
}

build_openssl() {
  [ -f "$TOOLKIT/openssl.done" ] && return
  local tree work="$TOOLKIT/openssl-build" start
  tree="$(fetch_source openssl "$SSL_VERSION")"
  start=$(date +%s)
  rm -rf "$work" "$TOOLKIT/openssl"
  cp -a "$tree" "$work"
  echo "Building OpenSSL $SSL_VERSION for mingw-w64 (log: $TOOLKIT/openssl.log)"
  (
    cd "$work"
    # Ciphers that neither our signatures nor Qt's TLS and key code use are left out.
    ./Configure mingw64 no-shared no-tests no-idea no-mdc2 no-rc5 no-camellia no-aria no-seed \
      no-sm2 no-sm3 no-sm4 no-whirlpool no-srp --cross-compile-prefix=x86_64-w64-mingw32- \
      --prefix="$TOOLKIT/openssl" --libdir=lib
    "${NICE[@]}" make -j"$JOBS" build_libs
    make install_dev
  ) > "$TOOLKIT/openssl.log" 2>&1 || { tail -40 "$TOOLKIT/openssl.log"; exit 1; }
  rm -rf "$work"
  echo "OpenSSL built in $(seconds_since "$start") s"
  touch "$TOOLKIT/openssl.done"
}

# Only what the program needs: Core, Gui, Widgets, Network and Test; the Windows and offscreen
# platforms and the OpenSSL TLS backend as static plugins; the bundled image, font and regular
# expression libraries. Tablet input is off because Debian's source leaves out the wintab header.
# The build has to fit in a CI run on a fresh machine, so widgets, document formats and plugins
# a tray utility never shows are left out (the Direct2D platform alone is a tenth of the build;
# without it the DirectWrite font database must go too, as Qt 6.4 links it only beside Direct2D,
# and text is drawn through GDI as in Qt 5),
# and Qt is compiled at -O1: its GUI code gains nothing a user would notice from -O2, and the
# hashing and signature work happens in OpenSSL, which keeps its own optimised build.
build_qt() {
  [ -f "$TOOLKIT/qt.done" ] && return
  local tree work="$TOOLKIT/qt-build" start
  tree="$(fetch_source qt6-base "$QT_VERSION")"
  # A build stopped half-way resumes in its own folder.
  rm -rf "$TOOLKIT/qt"
  mkdir -p "$work"
  local launcher=()
  command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "Configuring Qt $QT_VERSION for mingw-w64 (log: $TOOLKIT/qt.log)"
  start=$(date +%s)
  "${NICE[@]}" cmake -S "$tree" -B "$work" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/MingwW64Toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$TOOLKIT/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_schannel=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_tuiotouch=OFF -DFEATURE_graphicsview=OFF \
    -DFEATURE_directwrite3=OFF -DFEATURE_dtls=OFF -DFEATURE_networkdiskcache=OFF \
    -DFEATURE_dnslookup=OFF \
    -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF -DFEATURE_calendarwidget=OFF \
    -DFEATURE_fontcombobox=OFF -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF \
    -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_wizard=OFF -DFEATURE_splashscreen=OFF \
    -DFEATURE_keysequenceedit=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_undoview=OFF \
    -DFEATURE_columnview=OFF -DFEATURE_datawidgetmapper=OFF -DFEATURE_commandlinkbutton=OFF \
    -DFEATURE_errormessage=OFF -DFEATURE_toolbox=OFF -DFEATURE_undocommand=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_textodfwriter=OFF -DFEATURE_movie=OFF -DFEATURE_pdf=OFF \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG -O1" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG -O1" \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_openssl=ON -DFEATURE_openssl_linked=ON -DINPUT_openssl=linked \
    -DOPENSSL_ROOT_DIR="$TOOLKIT/openssl" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DOPENSSL_INCLUDE_DIR="$TOOLKIT/openssl/include" \
    -DOPENSSL_CRYPTO_LIBRARY="$TOOLKIT/openssl/lib/libcrypto.a" \
    -DOPENSSL_SSL_LIBRARY="$TOOLKIT/openssl/lib/libssl.a" \
    > "$TOOLKIT/qt.log" 2>&1 || { tail -60 "$TOOLKIT/qt.log"; exit 1; }
  echo "Qt configured in $(seconds_since "$start") s"
  start=$(date +%s)
  "${NICE[@]}" cmake --build "$work" -j"$JOBS" >> "$TOOLKIT/qt.log" 2>&1 \
    || { grep -B5 -A20 'FAILED:' "$TOOLKIT/qt.log" | head -80; exit 1; }
  cmake --install "$work" >> "$TOOLKIT/qt.log" 2>&1 || { tail -40 "$TOOLKIT/qt.log"; exit 1; }
  echo "Qt built in $(seconds_since "$start") s"
  rm -rf "$work"
  touch "$TOOLKIT/qt.done"
}

# Qt's host tools must be of the very version we build.
QT_VERSION="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
SSL_VERSION="$(openssl_source)"
RECIPE="$({ declare -f build_openssl build_qt; cat "$ROOT/cmake/MingwW64Toolchain.cmake"; } | sha256sum | cut -c1-12)"
TOOLKIT="$CACHE/toolkit-qt${QT_VERSION}-openssl${SSL_VERSION}-$RECIPE"
mkdir -p "$TOOLKIT"
if [ ! -f "$TOOLKIT/openssl.done" ] || [ ! -f "$TOOLKIT/qt.done" ]; then
  build_openssl
  build_qt
  # What the builds cost in CPU time (user and system, of this script's children), which on
  # a busy machine says more than the time they took. (`times` in a pipeline would count a
  # subshell's children: none.)
  times > "$TOOLKIT/times"
  echo "CPU time of the builds (user, system): $(tail -1 "$TOOLKIT/times")"
fi
echo "$TOOLKIT"
