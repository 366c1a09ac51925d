#!/usr/bin/env bash
# Starts the game from a release build folder, with a local web service beside it (ids, names,
# top lists) unless one already answers on 127.0.0.1:8080 or KORVANE_NO_WEB is set.
set -euo pipefail
build=${1:-build/release}
shift || true
web_pid=""
cleanup() { [ -n "$web_pid" ] && kill "$web_pid" 2>/dev/null && wait "$web_pid" 2>/dev/null; true; }
trap cleanup EXIT

if [ -z "${KORVANE_NO_WEB:-}" ] && ! curl -fsS --max-time 1 http://127.0.0.1:8080/health >/dev/null 2>&1; then
  mkdir -p "${XDG_DATA_HOME:-$HOME/.local/share}/korvane"
  log="${XDG_DATA_HOME:-$HOME/.local/share}/korvane/korvane-web.log"
  "$build/webservice/korvane-web" --listen 127.0.0.1:8080 2>>"$log" &
  web_pid=$!
  for _ in $(seq 50); do
    curl -fsS --max-time 1 http://127.0.0.1:8080/health >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "korvane-web: serving on 127.0.0.1:8080 (log: $log)"
fi
# With no display the game says so and runs its headless boot rather than failing.
"$build/apps/korvane" --headless-fallback "$@"
