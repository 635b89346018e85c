# A private nginx for the benchmarks, configured in a folder of their own. Source it after
# common.sh and set WORK (a temporary folder the caller removes), then
#   start_nginx PORT ROOT [DIRECTIVES]  nginx in the foreground of a background job, serving
#                                       ROOT on 127.0.0.1:PORT, with DIRECTIVES (text) added
#                                       to its server block; sets NGINX_PID
#   stop_nginx                          stops it (safe to call twice)

start_nginx() {
  local port="$1" root="$2" directives="${3:-}" user=""
  [ "$(id -u)" -eq 0 ] && user="user root;"
  mkdir -p "$WORK/nginx/temp"
  cat >"$WORK/nginx/nginx.conf" <<CONF
$user
daemon off;
worker_processes auto;
worker_rlimit_nofile 16384;
pid "$WORK/nginx/nginx.pid";
error_log "$WORK/nginx/error.log";
events { worker_connections 8192; }
http {
    types { }
    default_type application/octet-stream;
    sendfile on;
    access_log off;
    keepalive_requests 100000;
    keepalive_timeout 120s;
    client_body_temp_path "$WORK/nginx/temp/body";
    proxy_temp_path "$WORK/nginx/temp/proxy";
    fastcgi_temp_path "$WORK/nginx/temp/fastcgi";
    uwsgi_temp_path "$WORK/nginx/temp/uwsgi";
    scgi_temp_path "$WORK/nginx/temp/scgi";
    server { listen 127.0.0.1:$port; root "$root"; $directives }
}
CONF
  /usr/sbin/nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
  NGINX_PID=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
    sleep 0.05
  done
  cat "$WORK/nginx/error.log"
  return 1
}

stop_nginx() {
  [ -n "${NGINX_PID:-}" ] || return 0
  kill "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  NGINX_PID=""
}
