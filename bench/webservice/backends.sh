#!/usr/bin/env bash
# korvane-web on SQLite and on PostgreSQL side by side, then one and two processes behind
# nginx on PostgreSQL. Each service process is pinned to one core of its own; the load client
# (korvane-web-load) and nginx get others; PostgreSQL runs on the remaining cores with its
# ordinary durable settings. Every run is bounded to a few seconds on the loopback.
# Builds nothing: give it a release build folder made with -DKORVANE_BENCH=ON.
#   bench/webservice/backends.sh build/release
set -euo pipefail

build=${1:?usage: backends.sh BUILD_DIR}
seconds=${SECONDS_PER_RUN:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
web=$(find "$build" -type f -name korvane-web -perm -u+x | head -n1)
load=$(find "$build" -type f -name korvane-web-load -perm -u+x | head -n1)
[ -n "$web" ] && [ -n "$load" ] || { echo "backends.sh: korvane-web or korvane-web-load not in $build" >&2; exit 1; }
cores=$(nproc)
[ "$cores" -ge 12 ] || { echo "backends.sh: needs at least 12 cores (two services, two clients, nginx, PostgreSQL)" >&2; exit 1; }
# cores: 0 and 1 the services, 2 the client (2 and 3 the two clients through nginx), 4 to 7
# nginx, 8.. PostgreSQL.
load_cpu=2
second_load_cpu=3
nginx_cpu=4-7
pg_cpus="8-$((cores - 1))"

work=$(mktemp -d)
chmod 755 "$work"
pid=
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  "$root/tools/webservice/behind-nginx.sh" stop "$work/nginx" >/dev/null 2>&1 || true
  "$root/tools/postgres/cluster.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "starting a PostgreSQL cluster (durable settings) on cpus $pg_cpus..."
taskset -c "$pg_cpus" "$root/tools/postgres/cluster.sh" start "$work/pg" --durable
pg="$(cat "$work/pg/url")postgres"

register() {  # DB -> servers file
  for i in $(seq 200); do
    "$web" --db "$1" register-server --name "Bench server $i" --address 127.0.0.1 \
        --port $((27000 + i)) --type TDM --max-players 8 --version 9 2>/dev/null
  done | awk '/^id /{id=$2} /^secret /{print id, $2}' > "$2"
}

start_one() {  # DB -> sets pid and port
  taskset -c 0 "$web" --db "$1" --listen 127.0.0.1:0 2> "$work/service.log" &
  pid=$!
  port=
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n1)
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "backends.sh: the service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
}

stop_one() {
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

run() { timeout 60 taskset -c "$load_cpu" "$load" --port "$port" --servers "$1" "${@:2}"; }
# Two clients at once on two cores, so the clients are not what limits two services.
run_both() {
  timeout 60 taskset -c "$load_cpu" "$load" --port "$port" --servers "$1" "${@:2}" > "$work/client-a.txt" &
  local a=$!
  timeout 60 taskset -c "$second_load_cpu" "$load" --port "$port" --servers "$1" "${@:2}" > "$work/client-b.txt"
  wait "$a"
  cat "$work/client-a.txt" "$work/client-b.txt"
  awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^rps=/) { sub("rps=", "", $i); total += $i } }
       END { printf "total rps=%.0f\n", total }' "$work/client-a.txt" "$work/client-b.txt"
}

measure() {  # NAME DB SERVERS
  echo "=== $1: one process on cpu 0"
  start_one "$2"
  run "$3" --mode prime >/dev/null
  echo "--- server list (200 servers), full speed"
  run "$3" --mode get --expect-servers 200 --connections 16 --seconds "$seconds"
  echo "--- pulses, full speed"
  run "$3" --mode pulse --connections 16 --seconds "$seconds"
  run "$3" --mode prime >/dev/null
  echo "--- server list at 700 requests/s"
  run "$3" --mode get --expect-servers 200 --connections 8 --rate 700 --seconds "$seconds"
  echo "--- pulses at 400 requests/s"
  run "$3" --mode pulse --connections 8 --rate 400 --seconds "$seconds"
  stop_one
}

echo "registering 200 game servers in each database..."
register "$work/web.sqlite" "$work/servers-sqlite.txt"
register "$pg" "$work/servers-pg.txt"
measure SQLite "$work/web.sqlite" "$work/servers-sqlite.txt"
measure PostgreSQL "$pg" "$work/servers-pg.txt"

for n in 1 2; do
  echo "=== PostgreSQL: $n process(es) behind nginx (services on cpus 0..$((n - 1)), nginx on cpu $nginx_cpu)"
  cpus=()
  for i in $(seq 0 $((n - 1))); do cpus+=("$i"); done
  NGINX_WORKERS=4 taskset -c "$nginx_cpu" "$root/tools/webservice/behind-nginx.sh" start "$work/nginx" "$web" "$pg" "$n" "${cpus[@]}"
  port=$(cat "$work/nginx/port")
  run "$work/servers-pg.txt" --mode prime >/dev/null
  echo "--- server list (200 servers), full speed, two clients (rps summed)"
  run_both "$work/servers-pg.txt" --mode get --expect-servers 200 --connections 24 --seconds "$seconds"
  echo "--- pulses, full speed, two clients (rps summed)"
  run_both "$work/servers-pg.txt" --mode pulse --connections 24 --seconds "$seconds"
  "$root/tools/webservice/behind-nginx.sh" stop "$work/nginx"
done
echo "targets on PostgreSQL: list >= 7000 rps, pulses >= 4000 rps, p99 < 10 ms at the lower rates;"
echo "two processes behind nginx >= 1.6 x one"
