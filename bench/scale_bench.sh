#!/usr/bin/env bash
# One share for a thousand clients: Samba serving a folder on a loopback of its own
# (scripts/smb-share.sh), 1,000 simulated clients in that network, each with an SMB connection
# of its own (libsmbclient) reading "update.conf" about once a second for 30 s, while the list
# is exported 100 times through the smbnetfs mount of the same share with the admin console's
# own code. Prints the read latency, reads that found no list, torn and stale reads, failed
# exports, the server's CPU and memory and the load. Everything lives in a temporary folder
# under /tmp and is removed; Samba and the mount are stopped.
#
#   bench/scale_bench.sh [clients, 1000] [seconds, 30] [exports, 100] [client processes, 32]
source "$(dirname "$0")/../scripts/common.sh"

CLIENTS="${1:-1000}"
RUN_SECONDS="${2:-30}"
EXPORTS="${3:-100}"
PROCESSES="${4:-32}"

install_packages libsmbclient-dev pkg-config util-linux
if [ ! -x "$BUILD/bench/scale_bench" ]; then
  install_packages "${BUILD_PACKAGES[@]}"
  # Configured again: libsmbclient may have come just now.
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD" --target scale_bench
fi

source "$ROOT/scripts/smb-share.sh"
WORK="$(mktemp -d /tmp/updater-scale-XXXXXX)"
mkdir -p "$WORK/share" "$WORK/client-home"
stop() {
  local server=""
  [ -n "${SMB_WORK:-}" ] && [ -f "$SMB_WORK/run/smbd.pid" ] && server="$(smb_server_pid)"
  stop_smb_share
  # A thousand connections take Samba a moment to wind down.
  for _ in $(seq 50); do
    [ -n "$server" ] && kill -0 "$server" 2>/dev/null || break
    sleep 0.2
  done
  rm -rf "$WORK"
}
trap stop EXIT
start_smb_share "$WORK/share" "$WORK/samba"

# Each client process holds a socket per client it drives.
ulimit -n 8192
# libsmbclient reads ~/.smb/smb.conf: the clients get an empty home of their own.
in_smb_network env HOME="$WORK/client-home" timeout 300 "$BUILD/bench/scale_bench" \
  smb://127.0.0.1/updates/update.conf "$SMB_SHARE_MOUNT" "$(smb_server_pid)" \
  "$CLIENTS" "$RUN_SECONDS" "$EXPORTS" "$PROCESSES"
