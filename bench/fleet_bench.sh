#!/usr/bin/env bash
# --fleet's reading of 10,000 status files where an administrator finds them:
#   share  an SMB share: Samba serving a folder on loopback, mounted through FUSE with
#          smbnetfs (scripts/smb-share.sh); the reference is reading the same files raw
#          through the mount
#   web    a private nginx on loopback listing reports/ in JSON (autoindex_format json) and
#          taking the reports with WebDAV's PUT; the reference is curl fetching the index and
#          every file over one connection
# The files are written into the served folder directly, not through the share or the server.
# Each run also prices one report beside the check it follows. Everything lives in a temporary
# folder under /tmp and is removed.
#
#   bench/fleet_bench.sh [share|web|all]
source "$(dirname "$0")/../scripts/common.sh"

WHICH="${1:-all}"
[ -x "$BUILD/bench/fleet_bench" ] || build_updater

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

if [ "$WHICH" = share ] || [ "$WHICH" = all ]; then
  (
    source "$ROOT/scripts/smb-share.sh"
    serve_bench_share fleet
    echo "On an SMB share:"
    FLEET_BENCH_FOLDER="$SMB_SHARE_MOUNT/fleet" FLEET_BENCH_SERVED="$WORK/share/fleet" \
      timeout 600 "$BUILD/bench/fleet_bench" --benchmark_min_time=0.01
  )
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [ "$WHICH" = web ] || [ "$WHICH" = all ]; then
  (
    install_packages nginx-light curl
    WORK="$(mktemp -d /tmp/updater-fleet-web-XXXXXX)"
    source "$ROOT/scripts/nginx-server.sh"
    trap 'stop_nginx; rm -rf "$WORK"' EXIT
    mkdir -p "$WORK/served/fleet/reports"
    start_nginx 18433 "$WORK/served" \
      'location /fleet/reports/ { autoindex on; autoindex_format json; dav_methods PUT; }'
    echo "On nginx:"
    FLEET_BENCH_FOLDER="http://127.0.0.1:18433/fleet" FLEET_BENCH_SERVED="$WORK/served/fleet" \
      timeout 600 "$BUILD/bench/fleet_bench" --benchmark_min_time=0.01
  )
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
