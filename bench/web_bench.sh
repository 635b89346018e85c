#!/usr/bin/env bash
# The web update location, side by side with a reference measured in the same run:
#   download  a 200 MiB whole-folder update from nginx on loopback, the update worker against
#             curl of the same files followed by one sync (bench/web_download_bench.cpp)
#   scale     1,000 simulated clients polling one nginx every second for 30 s while the list is
#             exported 100 times (bench/web_scale_clients.py), in a private network namespace;
#             then the same load on the Samba share (bench/scale_bench.sh) to compare with
# (WEB_BENCH_WITHOUT_SAMBA=1 leaves the Samba run out.)
# nginx runs with a private configuration from a temporary folder, which is removed.
#
#   bench/web_bench.sh [download|scale|all] [rounds, 5 | clients, 1000] [seconds, 30] [exports, 100]
source "$(dirname "$0")/../scripts/common.sh"

WHICH="${1:-all}"
shift || true
install_packages nginx-light curl iproute2 util-linux python3
[ -x "$BUILD/bench/web_download_bench" ] || build_updater

WORK="$(mktemp -d /tmp/updater-web-bench-XXXXXX)"
source "$ROOT/scripts/nginx-server.sh"
stop() {
  stop_nginx
  rm -rf "$WORK"
}
trap stop EXIT

if [ "$WHICH" = download ] || [ "$WHICH" = all ]; then
  mkdir -p "$WORK/served" "$WORK/client"
  start_nginx 18431 "$WORK/served"
  "$BUILD/bench/web_download_bench" "$WORK/served" "http://127.0.0.1:18431/" "$WORK/client" "${1:-5}"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  stop_nginx
fi

if [ "$WHICH" = scale ] || [ "$WHICH" = all ]; then
  CLIENTS="${1:-1000}"
  [ "$WHICH" = all ] && CLIENTS=1000
  SECONDS_RUN="${2:-30}"
  EXPORTS="${3:-100}"
  mkdir -p "$WORK/list"
  # A network of its own: the clients and the server meet on a private loopback.
  export WORK CLIENTS SECONDS_RUN EXPORTS ROOT
  timeout 300 unshare --net -- bash -c '
    set -euo pipefail
    source "$ROOT/scripts/nginx-server.sh"
    ip link set lo up
    ulimit -n 16384
    start_nginx 18432 "$WORK/list"
    python3 "$ROOT/bench/web_scale_clients.py" 18432 "$WORK/list" "$NGINX_PID" "$CLIENTS" "$SECONDS_RUN" "$EXPORTS"
    stop_nginx'
  echo
  [ -n "${WEB_BENCH_WITHOUT_SAMBA:-}" ] || echo "The same load on the Samba share:"
  [ -n "${WEB_BENCH_WITHOUT_SAMBA:-}" ] || bash "$ROOT/bench/scale_bench.sh" "$CLIENTS" "$SECONDS_RUN" "$EXPORTS"
fi
