#!/usr/bin/env bash
# Load and attack figures for korvane-web on the loopback. The service runs on one core
# (taskset -c 0); the project's load tool (korvane-web-load) runs on another, wrk on two more.
#   - server list (200 listed servers), pulses and kill posts at full speed, 32 connections,
#     measured by both tools;
#   - the server list at 1,000 requests/s while 1,000 slow connections are held open;
#   - the attacks: an endless request line, an endless header line, a 30 GB Content-Length,
#     with the service's resident memory through each;
#   - kill posts sustained for POST_SECONDS (default 300), the rate every 30 s and the
#     journal's largest size.
# Every run is bounded in time. Builds nothing: give it a release build folder made with
# -DKORVANE_BENCH=ON. wrk is installed from Debian's packages if missing.
#   bench/webservice/run.sh build/release
set -euo pipefail

build=${1:?usage: run.sh BUILD_DIR}
seconds=${SECONDS_PER_RUN:-10}
post_seconds=${POST_SECONDS:-300}
here=$(cd "$(dirname "$0")" && pwd)
web=$(find "$build" -type f -name korvane-web -perm -u+x | head -n1)
load=$(find "$build" -type f -name korvane-web-load -perm -u+x | head -n1)
[ -n "$web" ] && [ -n "$load" ] || { echo "run.sh: korvane-web or korvane-web-load not in $build" >&2; exit 1; }

if ! command -v wrk >/dev/null 2>&1; then
  echo "installing wrk (Debian's package) for the benchmark"
  if [ "$(id -u)" -eq 0 ]; then run=(); elif sudo -n true 2>/dev/null; then run=(sudo -n); else
    echo "run.sh: wrk is missing; install it (apt-get install wrk) and run again" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -qq --no-install-recommends wrk >/dev/null ||
    { "${run[@]}" apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${run[@]}" apt-get install -y -qq --no-install-recommends wrk >/dev/null; }
fi

cores=$(nproc)
service_cpu=0
load_cpu=$(( cores > 1 ? 1 : 0 ))
wrk_cpus=$(( cores > 3 ? 2 : load_cpu ))-$(( cores > 3 ? 3 : load_cpu ))

work=$(mktemp -d)
pid=
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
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
url="http://127.0.0.1:$port"
echo "service pid $pid on 127.0.0.1:$port, pinned to cpu $service_cpu; load tool on cpu $load_cpu, wrk on cpus $wrk_cpus"

rss_mb() { awk '/^VmRSS/{printf "%.1f", $2/1024}' "/proc/$pid/status"; }
# The service's largest resident size while a command runs, sampled every 50 ms.
with_peak_rss() {
  echo 0 > "$work/peak"
  ( peak=0; while kill -0 "$pid" 2>/dev/null; do
      now=$(awk '/^VmRSS/{print $2}' "/proc/$pid/status")
      if [ "$now" -gt "$peak" ]; then peak=$now; echo "$peak" > "$work/peak"; fi
      sleep 0.05
    done ) &
  watcher=$!
  "$@"
  kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; watcher=
  awk '{printf "service peak resident memory: %.1f MB\n", $1/1024}' "$work/peak"
}
tool() { echo "\$ korvane-web-load $*"; timeout 700 taskset -c "$load_cpu" "$load" --port "$port" --servers "$work/servers.txt" "$@"; }
wrk_run() { echo "\$ wrk $*"; timeout 120 taskset -c "$wrk_cpus" wrk "$@" | grep -E "Requests/sec|Latency|99%|Non-2xx|Socket errors|requests in"; }
list_target="$url/masterserver.php?action=get&version=9&adrs=0123456789abcdef0123456789abcdef0123456789abcdef"

tool --mode prime
echo "=== server list (200 servers), full speed, 32 connections"
tool --mode get --expect-servers 200 --connections 32 --seconds "$seconds"
wrk_run -t2 -c32 -d"${seconds}s" --latency "$list_target"
echo "=== pulses, full speed, 32 connections"
tool --mode pulse --connections 32 --seconds "$seconds"
wrk_run -t2 -c32 -d"${seconds}s" --latency -s "$here/wrk/pulse.lua" "$url" -- "$work/servers.txt"
tool --mode prime >/dev/null  # every server listed again
echo "=== server list at 1,000 requests/s while 1,000 slow connections are held"
with_peak_rss tool --mode get --expect-servers 200 --connections 8 --rate 1000 --hold-slow 1000 --seconds "$seconds"
echo "=== attacks, $seconds s each"
for attack in endless-line endless-header big-length; do
  with_peak_rss tool --mode "$attack" --seconds "$seconds"
done
echo "service resident memory now: $(rss_mb) MB"
echo "=== kill posts, full speed, 32 connections, wrk"
wrk_run -t2 -c32 -d"${seconds}s" --latency -s "$here/wrk/post.lua" "$url" -- "$work/servers.txt"
echo "=== kill posts sustained for $post_seconds s, 32 connections (the rate every 30 s)"
with_peak_rss tool --mode post --connections 32 --seconds "$post_seconds" --report-every 30 --watch-file "$db-wal"
echo "service peak resident memory over the whole run: $(awk '/^VmHWM/{printf "%.1f", $2/1024}' "/proc/$pid/status") MB"
echo "targets: list >= 24,000 rps, pulses >= 13,000 rps, p99 < 10 ms at 32 connections (wrk);"
echo "         a normal request within 10 ms while 1,000 slow connections are held;"
echo "         kill posts >= 8,000/s for 5 minutes; memory < 64 MB through the attacks; journal <= 64 MB"
