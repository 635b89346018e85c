#!/usr/bin/env bash
# Runs worker_bench between local folders and from an SMB share: Samba serving a folder on
# loopback, mounted through FUSE with smbnetfs. Both are started, mounted, unmounted and
# stopped here; every data set lives in a temporary folder under /tmp and is removed.
#
#   bench/worker_bench.sh [local|share|all] [Google Benchmark options...]
# UPDATER_BENCH_PROGRAM names another benchmark of the same form (signed_update_bench.sh).
source "$(dirname "$0")/../scripts/common.sh"
PROGRAM="$BUILD/bench/${UPDATER_BENCH_PROGRAM:-worker_bench}"

WHICH="${1:-all}"
shift || true

[ -x "$PROGRAM" ] || build_updater

if [ "$WHICH" = local ] || [ "$WHICH" = all ]; then
  "$PROGRAM" "$@"
fi
[ "$WHICH" = share ] || [ "$WHICH" = all ] || exit 0

source "$ROOT/scripts/smb-share.sh"
serve_bench_share

UPDATER_BENCH_SHARE="$WORK/share" UPDATER_BENCH_SHARE_MOUNT="$SMB_SHARE_MOUNT" "$PROGRAM" "$@"
