#!/usr/bin/env bash
# Several korvane-web processes on one database behind Debian's nginx, on 127.0.0.1, for the
# tests and the benchmarks.
#   tools/webservice/behind-nginx.sh start STATE_DIR KORVANE_WEB DATABASE COUNT [TASKSET_CPUS...]
#   tools/webservice/behind-nginx.sh stop STATE_DIR
# start writes STATE_DIR/port (nginx's port) and STATE_DIR/instances (one "pid port" line per
# korvane-web). With TASKSET_CPUS, instance i runs on the i-th CPU list given. A POST is never
# sent again to another instance (it may have been stored already); a GET that found its
# instance gone is. NGINX_WORKERS sets nginx's worker processes (default 2).
set -euo pipefail

command=${1:-}
state=${2:-}
usage() { echo "usage: behind-nginx.sh start STATE_DIR KORVANE_WEB DATABASE COUNT [CPUS...] | stop STATE_DIR" >&2; exit 2; }
[ -n "$command" ] && [ -n "$state" ] || usage
nginx=${KORVANE_NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}

stop_all() {
  if [ -f "$state/nginx.pid" ]; then
    kill -TERM "$(cat "$state/nginx.pid")" 2>/dev/null || true
  fi
  if [ -f "$state/instances" ]; then
    while read -r pid _; do kill -TERM "$pid" 2>/dev/null || true; done < "$state/instances"
    for _ in $(seq 50); do
      alive=
      while read -r pid _; do kill -0 "$pid" 2>/dev/null && alive=1; done < "$state/instances"
      [ -z "$alive" ] && break
      sleep 0.1
    done
    while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done < "$state/instances"
  fi
  rm -f "$state/nginx.pid" "$state/instances" "$state/port"
}

start_all() {
  local web=${3:?} db=${4:?} count=${5:?}
  shift 5
  local cpus=("$@")
  [ -x "$nginx" ] || { echo "behind-nginx.sh: nginx is not installed" >&2; exit 1; }
  stop_all
  mkdir -p "$state/temp"
  chmod 1777 "$state/temp"
  : > "$state/instances"
  for i in $(seq 0 $((count - 1))); do
    local log="$state/web-$i.log" pin=()
    [ ${#cpus[@]} -gt "$i" ] && pin=(taskset -c "${cpus[$i]}")
    # Every connection comes from nginx's one address: the per-address bound must make room.
    "${pin[@]}" "$web" --db "$db" --listen 127.0.0.1:0 --max-connections-per-address 1024 2> "$log" &
    local pid=$! port=
    for _ in $(seq 100); do
      port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)
      [ -n "$port" ] && break
      sleep 0.05
    done
    [ -n "$port" ] || { echo "behind-nginx.sh: korvane-web $i did not start:" >&2; cat "$log" >&2; stop_all; exit 1; }
    echo "$pid $port" >> "$state/instances"
  done
  local upstreams=
  while read -r _ port; do upstreams="$upstreams    server 127.0.0.1:$port max_fails=1 fail_timeout=2s max_conns=512;"$'\n'; done < "$state/instances"
  local user=
  [ "$(id -u)" -eq 0 ] && user="user nobody nogroup;"
  for _ in $(seq 20); do
    local port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    cat > "$state/nginx.conf" <<CONF
$user
worker_processes ${NGINX_WORKERS:-2};
pid $state/nginx.pid;
error_log $state/nginx-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $state/temp/body;
  proxy_temp_path $state/temp/proxy;
  fastcgi_temp_path $state/temp/fastcgi;
  uwsgi_temp_path $state/temp/uwsgi;
  scgi_temp_path $state/temp/scgi;
  upstream korvane_web {
$upstreams    keepalive 32;
    keepalive_requests 100000;
  }
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    location / {
      proxy_pass http://korvane_web;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$host;
      proxy_set_header X-Forwarded-For \$remote_addr;
      proxy_connect_timeout 1s;
      proxy_next_upstream error timeout;
    }
  }
}
CONF
    if "$nginx" -p "$state" -e "$state/nginx-error.log" -c "$state/nginx.conf" 2>> "$state/nginx-error.log"; then
      for _ in $(seq 50); do [ -s "$state/nginx.pid" ] && break; sleep 0.05; done
      echo "$port" > "$state/port"
      return 0
    fi
  done
  echo "behind-nginx.sh: nginx did not start:" >&2
  tail -n 20 "$state/nginx-error.log" >&2 || true
  stop_all
  exit 1
}

case "$command" in
  start) start_all "$@" ;;
  stop) stop_all ;;
  *) usage ;;
esac
