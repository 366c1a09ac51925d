#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and the benchmarks: initdb in a temporary
# folder, a free port on 127.0.0.1 only, password login for the user "korvane". Run as root,
# the server runs as the postgres user (it refuses to run as root).
#   tools/postgres/cluster.sh start STATE_DIR [--durable]   writes STATE_DIR/url
#   tools/postgres/cluster.sh stop STATE_DIR
# STATE_DIR/url holds postgresql://korvane:PASSWORD@127.0.0.1:PORT/ (add a database name).
# Without --durable the cluster does not wait for the disk (fsync off): fine for tests, whose
# data is thrown away. A cluster left by an interrupted run is stopped by the next start.
set -euo pipefail

command=${1:-}
state=${2:-}
[ -n "$command" ] && [ -n "$state" ] || { echo "usage: cluster.sh start|stop STATE_DIR [--durable]" >&2; exit 2; }
durable=${3:-}

bindir=${KORVANE_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)}
[ -x "$bindir/initdb" ] || { echo "cluster.sh: no PostgreSQL server found (install postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop_cluster() {
  [ -f "$state/cluster" ] || return 0
  local dir
  dir=$(cat "$state/cluster")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$dir" in /tmp/korvane-pg-*) rm -rf "$dir" ;; esac
  rm -f "$state/cluster" "$state/url"
}

start_cluster() {
  stop_cluster
  mkdir -p "$state"
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "cluster.sh: running as root needs the postgres user (made by the postgresql package)" >&2
    exit 1
  fi
  local dir password port started=
  dir=$(mktemp -d /tmp/korvane-pg-XXXXXX)
  echo "$dir" > "$state/cluster"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077; printf '%s\n' "$password" > "$dir/password")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/password"
  if ! as_owner "$bindir/initdb" -D "$dir/data" -U korvane --pwfile="$dir/password" \
      -A scram-sha-256 -E UTF8 --no-locale --no-sync > "$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    stop_cluster
    exit 1
  fi
  rm -f "$dir/password"
  local settings="-c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir -c max_connections=300"
  # Test data is thrown away: no waiting for the disk, and no autovacuum (its launcher took a
  # third of a core while the tests made and dropped their hundreds of databases).
  [ "$durable" = "--durable" ] || settings="$settings -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c autovacuum=off"
  for _ in $(seq 20); do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-p $port $settings" start > /dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then
    echo "cluster.sh: the server did not start:" >&2
    tail -n 20 "$dir/server.log" >&2 || true
    stop_cluster
    exit 1
  fi
  (umask 077; printf 'postgresql://korvane:%s@127.0.0.1:%s/\n' "$password" "$port" > "$state/url")
}

case "$command" in
  start) start_cluster ;;
  stop) stop_cluster ;;
  *) echo "usage: cluster.sh start|stop STATE_DIR [--durable]" >&2; exit 2 ;;
esac
