#!/usr/bin/env bash
# Load figures for korvane-web on the loopback: the server list with 200 listed servers and
# pulses, each at full speed (closed loop) and at a tenth of the target rate (open loop, for
# latency). The service runs on one core (taskset -c 0), the load client on another.
# Builds nothing: give it a release build folder made with -DKORVANE_BENCH=ON.
#   bench/webservice/run.sh build/release
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR}
seconds=${SECONDS_PER_RUN:-5}
web=$(find "$build" -type f -name korvane-web -perm -u+x | head -n1)
load=$(find "$build" -type f -name korvane-web-load -perm -u+x | head -n1)
[ -n "$web" ] && [ -n "$load" ] || { echo "run.sh: korvane-web or korvane-web-load not in $build" >&2; exit 1; }

cores=$(nproc)
service_cpu=0
load_cpu=$(( cores > 1 ? 1 : 0 ))

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

db="$work/web.sqlite"
echo "registering 200 game servers..."
for i in $(seq 200); do
  "$web" --db "$db" register-server --name "Bench server $i" --address 127.0.0.1 \
      --port $((27000 + i)) --type TDM --max-players 8 --version 9 2>/dev/null
done | awk '/^id /{id=$2} /^secret /{print id, $2}' > "$work/servers.txt"

taskset -c "$service_cpu" "$web" --db "$db" --listen 127.0.0.1:0 2> "$work/service.log" &
pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/service.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "run.sh: the service did not start" >&2; cat "$work/service.log" >&2; exit 1; }
echo "service pid $pid on 127.0.0.1:$port, pinned to cpu $service_cpu; load on cpu $load_cpu"

run() { timeout 60 taskset -c "$load_cpu" "$load" --port "$port" --servers "$work/servers.txt" "$@"; }

run --mode prime
echo "--- server list (200 servers), full speed"
run --mode get --expect-servers 200 --connections 16 --seconds "$seconds"
echo "--- pulses, full speed"
run --mode pulse --connections 16 --seconds "$seconds"
run --mode prime >/dev/null  # every server listed again before the latency runs
echo "--- server list at 700 requests/s (a tenth of 7,000)"
run --mode get --expect-servers 200 --connections 8 --rate 700 --seconds "$seconds"
echo "--- pulses at 800 requests/s (a tenth of 8,000)"
run --mode pulse --connections 8 --rate 800 --seconds "$seconds"
echo "targets: list >= 7000 rps, pulses >= 8000 rps, p99 < 10 ms at a tenth of those rates"
