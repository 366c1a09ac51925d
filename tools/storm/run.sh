#!/usr/bin/env bash
# The storm kit: each attack of korvane-storm against a fresh dedicated server on 127.0.0.1,
# with one real headless player joined first, and what it did to the server. Not part of
# `make test`; every attack is bounded in count and time and stops by itself.
#
#   tools/storm/run.sh [BUILD_DIR] [ATTACK...]        (default build/release, every attack)
#
# One line per attack: whether the server is still up, whether the player is still in, how long
# a new client takes to join (during the attack for the floods, after it otherwise), the
# server's resident memory before and after (and its peak), and the lines it logged meanwhile.
# Each server runs without a web service, so it would end itself after 30 s (three refused
# pulses): every attack is over well before that.
set -uo pipefail
build=${1:-build/release}
shift || true
korvane="$build/apps/korvane"
storm="$build/tools/storm/korvane-storm"
for f in "$korvane" "$storm"; do
  [ -x "$f" ] || { echo "run.sh: $f is missing (make release)" >&2; exit 2; }
done

# name | game | probe after this many seconds of the attack (empty: after it) | korvane-storm arguments
attacks=(
  "ghost|tdm||ghost 9"
  "ghost-coop|coop||ghost 4"
  "fragments|tdm||fragments 4000"
  "oversize|tdm|2|oversize 500 5"
  "garbage-20k|tdm|2|garbage 20000 5"
  "garbage-60k|tdm|2|garbage 60000 5"
  "halfopen|tdm|4|halfopen 2 8"
  "unregistered|tdm||unregistered 9 17"
  "passer|tdm||passer 1"
  "buffered|tdm||buffered 300000"
  "sources|tdm||sources 900000"
  "reconnect|tdm||reconnect 5"
)
wanted=("$@")

tmp=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

wait_for() {  # FILE TEXT SECONDS
  local until=$((SECONDS + $3))
  while [ $SECONDS -lt $until ]; do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
rss_mb() { awk -v k="$2" '$1 == k":" { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || echo "-"; }

printf "%-13s %-3s %-5s %-10s %-17s %-6s %-5s %s\n" attack up kept join "memory MB" peak lines "korvane-storm"
for entry in "${attacks[@]}"; do
  IFS='|' read -r name game probe_at args <<< "$entry"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then continue; fi
  dir="$tmp/$name"
  mkdir -p "$dir"
  "$korvane" --server --game "$game" --mission 1 --port 0 --web http://127.0.0.1:1/ --data-dir "$dir/server" \
    > /dev/null 2> "$dir/server.log" &
  server=$!
  pids+=("$server")
  if ! wait_for "$dir/server.log" " on port " 20; then
    echo "$name: the server did not start" >&2; cat "$dir/server.log" >&2; continue
  fi
  port=$(sed -n 's/.* on port \([0-9]*\) .*/\1/p' "$dir/server.log" | head -1)
  "$korvane" --headless --data-dir "$dir/player" --web http://127.0.0.1:1/ \
    --exec "wait 0.5; call @MultiplayerManager.ConnectToServer 127.0.0.1 $port; sleep 40" > "$dir/player.log" 2>&1 &
  player=$!
  pids+=("$player")
  if ! wait_for "$dir/server.log" " joined (peer 1," 20; then
    echo "$name: the player did not join" >&2; cat "$dir/server.log" >&2; continue
  fi
  sleep 0.5
  before=$(rss_mb "$server" VmRSS)
  lines_before=$(wc -l < "$dir/server.log")
  # shellcheck disable=SC2086
  set -- $args
  attack=$1
  shift
  "$storm" "$attack" "$port" "$@" > "$dir/storm.out" 2>&1 &
  attacker=$!
  join="-"
  if [ -n "$probe_at" ]; then
    sleep "$probe_at"
    join=$("$storm" probe "$port" | sed -n 's/^joined in \([0-9]*\) ms/\1 ms/p; s/^no join.*/none/p')
  fi
  wait "$attacker"
  sleep 1
  if [ -z "$probe_at" ]; then
    join=$("$storm" probe "$port" | sed -n 's/^joined in \([0-9]*\) ms/\1 ms/p; s/^no join.*/none/p')
  fi
  after=$(rss_mb "$server" VmRSS)
  peak=$(rss_mb "$server" VmHWM)
  lines=$(( $(wc -l < "$dir/server.log") - lines_before ))
  up=no; kill -0 "$server" 2>/dev/null && up=yes
  kept=no; kill -0 "$player" 2>/dev/null && ! grep -q " left (peer 1)" "$dir/server.log" && kept=yes
  printf "%-13s %-3s %-5s %-10s %-17s %-6s %-5s %s\n" "$name" "$up" "$kept" "$join" "$before -> $after" "$peak" "$lines" \
    "$(head -1 "$dir/storm.out")"
  kill "$player" "$server" 2>/dev/null
  wait "$player" "$server" 2>/dev/null
  [ -n "${STORM_KEEP_LOGS:-}" ] && cp "$dir/server.log" "${STORM_KEEP_LOGS}/$name.server.log"
done
