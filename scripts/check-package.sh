#!/usr/bin/env bash
# What a packager and a Debian user rely on, checked on this machine (as root):
#  1. a staged install (DESTDIR) writes nothing outside its stage, and its menu entry is valid;
#  2. the package installs without build tools' help, `updater --version` answers, the
#     installed menu entry is valid, and the installed program starts and keeps its settings
#     in the user's configuration folder;
#  3. removing the package leaves none of its files behind.
source "$(dirname "$0")/common.sh"
install_packages desktop-file-utils xauth
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# 1. Staged install, with HOME and the XDG folders pointing at a folder that must stay empty.
PACKAGE_BUILD="$ROOT/build-package"
mkdir -p "$SCRATCH/home" "$SCRATCH/stage"
HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/data" XDG_CONFIG_HOME="$SCRATCH/home/config" \
  DESTDIR="$SCRATCH/stage" cmake --install "$PACKAGE_BUILD" --prefix /usr >/dev/null
[ -z "$(ls -A "$SCRATCH/home")" ] || fail "the staged install wrote into HOME: $(find "$SCRATCH/home")"
# The manifest ends without a line end.
(cd "$SCRATCH/stage" && find . -type f -printf '/%P\n' | sort) > "$SCRATCH/staged"
{ cat "$PACKAGE_BUILD/install_manifest.txt"; echo; } | sed '/^$/d' | sort > "$SCRATCH/manifest"
diff "$SCRATCH/staged" "$SCRATCH/manifest" >&2 || fail "the stage and the install manifest differ"
desktop-file-validate "$SCRATCH/stage/usr/share/applications/updater.desktop"
grep -qx 'Exec=updater' "$SCRATCH/stage/usr/share/applications/updater.desktop" || fail "Exec is not the command"
# A folder of its own with a blank in its name: the entry names it, quoted and escaped.
DESTDIR="$SCRATCH/stage2" cmake --install "$PACKAGE_BUILD" --prefix '/opt/My Updater' >/dev/null
entry="$SCRATCH/stage2/opt/My Updater/share/applications/updater.desktop"
desktop-file-validate "$entry"
grep -qx 'Exec="/opt/My Updater/bin/updater"' "$entry" || fail "Exec of a prefix with a blank: $(grep Exec= "$entry")"

# 2. The package itself.
deb="$(ls "$ROOT"/dist/updater_*.deb | tail -1)"
dpkg -s updater >/dev/null 2>&1 && fail "updater is installed already; remove it first (dpkg -r updater)"
as_root_in_apt_turn env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
trap 'as_root_in_apt_turn dpkg -r updater >/dev/null 2>&1; rm -rf "$SCRATCH"' EXIT
dpkg -L updater > "$SCRATCH/files"
[ "$(command -v updater)" = /usr/bin/updater ] || fail "updater is not on the PATH"
version="$(updater --version)"
[ "$version" = "Updater $(sed -n 's/^updater (\(.*\)).*/\1/p' "$ROOT/packaging/changelog" | head -1)" ] ||
  fail "updater --version said: $version"
desktop-file-validate /usr/share/applications/updater.desktop
# The installed program cannot write beside its executable: it keeps its files in the
# configuration folder. It starts, asks its first question and is ended.
mkdir -p "$SCRATCH/user/config"
chmod 755 "$SCRATCH"
chown -R 65534:65534 "$SCRATCH/user"
(cd "$SCRATCH/user" && HOME="$SCRATCH/user" XDG_CONFIG_HOME="$SCRATCH/user/config" QT_QPA_PLATFORM=offscreen \
  setpriv --reuid=65534 --regid=65534 --clear-groups timeout 5 updater >"$SCRATCH/run.log" 2>&1) || true
[ -d "$SCRATCH/user/config/Updater" ] || fail "the installed program did not make its configuration folder: $(cat "$SCRATCH/run.log")"
[ ! -e /usr/bin/updater.conf ] && [ ! -e /usr/bin/programs.conf ] || fail "the program wrote beside /usr/bin/updater"

# 3. Removal.
as_root_in_apt_turn dpkg -r updater >/dev/null
trap 'rm -rf "$SCRATCH"' EXIT
while IFS= read -r path; do
  [ -f "$path" ] && fail "$path is still there after dpkg -r"
done < "$SCRATCH/files"
echo "check-package: staged install, package install, start, removal: all as they should be"
