#!/usr/bin/env bash
# The check and the publication on an SMB share: Samba serving a folder on loopback, mounted
# through FUSE with smbnetfs (scripts/smb-share.sh). Runs, each bounded to a few minutes:
#   check_tick_bench tick     a periodic tick on an unchanged 100,000-entry list on the share
#   check_tick_bench signed   a periodic tick on an unchanged signed list, its publisher trusted
#   check_tick_bench memory   resident memory over 500 ticks with 10,000 found entries
#   publication_race_bench    one exporter, readers flat out through the mount
# Everything lives in a temporary folder under /tmp and is removed.
#
#   bench/check_bench.sh [exports a round, 40] [readers, 3] [rounds, 5: 200 exports each way]
source "$(dirname "$0")/../scripts/common.sh"

EXPORTS="${1:-40}"
READERS="${2:-3}"
ROUNDS="${3:-5}"

[ -x "$BUILD/bench/check_tick_bench" ] && [ -x "$BUILD/bench/publication_race_bench" ] || build_updater

source "$ROOT/scripts/smb-share.sh"
serve_bench_share tick signed memory race

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
timeout 300 "$BUILD/bench/check_tick_bench" tick "$SMB_SHARE_MOUNT/tick" "$WORK/share/tick" "$ROUNDS"
timeout 300 "$BUILD/bench/check_tick_bench" signed "$SMB_SHARE_MOUNT/signed" "$WORK/share/signed" "$ROUNDS"
timeout 300 "$BUILD/bench/check_tick_bench" memory "$SMB_SHARE_MOUNT/memory" "$WORK/share/memory"
timeout 300 "$BUILD/bench/publication_race_bench" "$SMB_SHARE_MOUNT/race" "$SMB_SHARE_MOUNT/race" "$EXPORTS" "$READERS" "$ROUNDS"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
