#!/usr/bin/env bash
# Starts the game from a release build folder. Beside it, unless one already answers on
# 127.0.0.1:8080 or KORVANE_NO_WEB is set: a local web service (ids, names, top lists, the
# server list) and two local dedicated servers, one co-operative and one team match, which
# the game's server browser lists, with a crowd of headless players (tools/crowd, three unless
# KORVANE_CROWD says how many; 0 for none) playing on the team server, so that a newcomer finds
# a match to join. Everything started here stops when the game does.
set -euo pipefail
build=${1:-build/release}
shift || true
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

home="${XDG_DATA_HOME:-$HOME/.local/share}/korvane"
web="$build/webservice/korvane-web"
db="$home/web.sqlite"

# A local server registered once at the local web service: its id and secret stay in a settings
# file only its owner reads; the server is started again whenever it exits (a co-operative server
# ends after every game). The browser shows the registered maximum, so it is the server's own:
# 4 players for a co-operative game, 10 for a team match. A registration made with another
# maximum (older versions of this script said 10 for both) is replaced.
start_server() {
  local name=$1 game=$2 mission=$3 port=$4 type=$5
  local conf="$home/servers/$name.conf" max=10
  [ "$game" = coop ] && max=4
  if [ -s "$conf" ] && [ "$(cat "$home/servers/$name.max" 2>/dev/null)" != "$max" ]; then
    local old_id
    old_id=$(awk -F' *= *' '$1 == "server-id" { print $2 }' "$conf")
    [ -n "$old_id" ] && "$web" --db "$db" remove-server --id "$old_id" >/dev/null 2>&1 || true
    rm -f "$conf"
  fi
  if [ ! -s "$conf" ]; then
    local made
    made=$("$web" --db "$db" register-server --name "Local $type" --address 127.0.0.1 --port "$port" \
             --type "$type" --max-players "$max" --version 9) || { echo "korvane-web: cannot register $name" >&2; return; }
    mkdir -p "$home/servers"
    echo "$max" > "$home/servers/$name.max"
    (umask 077
     { echo "game = $game"; echo "mission = $mission"; echo "port = $port"
       echo "server-id = $(echo "$made" | awk '$1 == "id" { print $2 }')"
       echo "web = http://127.0.0.1:8080/"
       echo "secret = $(echo "$made" | awk '$1 == "secret" { print $2 }')"; } > "$conf")
  fi
  mkdir -p "$home/servers/$name"
  ( child=""
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 0' TERM INT
    while true; do
      "$build/apps/korvane" --server --config "$conf" --data-dir "$home/servers/$name" 2>>"$home/servers/$name.log" &
      child=$!
      wait "$child" || true
      sleep 1
    done ) &
  pids+=($!)
}

# Players for the local team server, joined from 127.0.0.2 and on; started again whenever they
# stop (the server restarts after its 60th match, and they leave with it).
start_crowd() {
  local clients=$1 port=$2
  case "$clients" in ''|*[!0-9]*) echo "KORVANE_CROWD takes a number of players, not \"$clients\"" >&2; return ;; esac
  [ "$clients" -gt 0 ] || return 0
  mkdir -p "$home/crowd"
  ( child=""
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 0' TERM INT
    while true; do
      "$build/tools/crowd/korvane-crowd" --server 127.0.0.1:"$port" --clients "$clients" --matches 100000 \
        --names Crowd --web http://127.0.0.1:8080/ --data-dir "$home/crowd" >>"$home/crowd.log" 2>&1 &
      child=$!
      wait "$child" || true
      sleep 2
    done ) &
  pids+=($!)
  echo "crowd: $clients players on the team server (log: $home/crowd.log)"
}

if [ -z "${KORVANE_NO_WEB:-}" ] && ! curl -fsS --max-time 1 http://127.0.0.1:8080/health >/dev/null 2>&1; then
  mkdir -p "$home"
  log="$home/korvane-web.log"
  "$web" --db "$db" --listen 127.0.0.1:8080 2>>"$log" &
  pids+=($!)
  for _ in $(seq 50); do
    curl -fsS --max-time 1 http://127.0.0.1:8080/health >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "korvane-web: serving on 127.0.0.1:8080 (log: $log)"
  start_server coop-bank coop 1 8024 Coop
  start_server tdm-bank tdm 1 8025 TDM
  echo "servers: a co-operative one on port 8024 and a team one on port 8025 (logs: $home/servers/)"
  start_crowd "${KORVANE_CROWD:-3}" 8025
fi
# With no display the game says so and runs its headless boot rather than failing.
"$build/apps/korvane" --headless-fallback "$@"
