# Sourced: a Wine prefix of our own for one run, thrown away with its server at exit.
# Sets WINE, WINESERVER and WINEPREFIX. Needs common.sh sourced first.
install_packages wine64

# Debian's wine64 package has no wrapper in PATH; the wine package adds one.
WINE="$(command -v wine64 || true)"
WINESERVER="$(command -v wineserver || true)"
[ -n "$WINE" ] || WINE=/usr/lib/wine/wine64
[ -n "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver

WINEPREFIX="$(mktemp -d)/prefix"
mkdir "$WINEPREFIX"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$(dirname "$WINEPREFIX")"
}
trap stop_wine EXIT

# One server for the whole run; the first boot of a prefix takes a while.
echo "Starting Wine (the first boot of a prefix can take a minute)"
"$WINESERVER" -p
wine_boot_log="$(dirname "$WINEPREFIX")/wineboot.log"
timeout 600 "$WINE" wineboot -i > "$wine_boot_log" 2>&1 \
  || { echo "wineboot failed:"; cat "$wine_boot_log"; exit 1; }
