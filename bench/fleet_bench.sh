#!/usr/bin/env bash
# --fleet's reading of 10,000 status files on an SMB share: Samba serving a folder on
# loopback, mounted through FUSE with smbnetfs (scripts/smb-share.sh). The files are written
# into the served folder directly and read through the mount; the reference is reading the
# same files raw through the mount, in the same run. Everything lives in a temporary folder
# under /tmp and is removed.
source "$(dirname "$0")/../scripts/common.sh"

[ -x "$BUILD/bench/fleet_bench" ] || build_updater

source "$ROOT/scripts/smb-share.sh"
serve_bench_share fleet

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
FLEET_BENCH_FOLDER="$SMB_SHARE_MOUNT/fleet" FLEET_BENCH_SERVED="$WORK/share/fleet" \
  timeout 600 "$BUILD/bench/fleet_bench" --benchmark_min_time=0.01
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
