#!/usr/bin/env bash
# A signed update (every file hashed while it is copied) against the same update unsigned,
# between local folders (1 GiB) and from an SMB share (200 MiB), as worker_bench.sh serves it.
#
#   bench/signed_update_bench.sh [local|share|all] [Google Benchmark options...]
UPDATER_BENCH_PROGRAM=signed_update_bench exec bash "$(dirname "$0")/worker_bench.sh" "$@"
