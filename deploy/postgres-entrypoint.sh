#!/bin/sh
# Makes the cluster on the first start (user korvane, the password from PGPASSWORD, database
# korvane, password logins over the network), then runs the server in the foreground.
set -eu
bin=/usr/lib/postgresql/15/bin
if [ ! -s "$PGDATA/PG_VERSION" ]; then
  : "${PGPASSWORD:?set PGPASSWORD}"
  mkdir -p "$PGDATA"
  pwfile=$(mktemp)
  printf '%s\n' "$PGPASSWORD" > "$pwfile"
  "$bin/initdb" -D "$PGDATA" -U korvane --pwfile="$pwfile" -A scram-sha-256 -E UTF8 --locale=C.UTF-8
  rm -f "$pwfile"
  echo "host all all 0.0.0.0/0 scram-sha-256" >> "$PGDATA/pg_hba.conf"
  "$bin/pg_ctl" -D "$PGDATA" -w -o "-c listen_addresses=127.0.0.1" start
  "$bin/createdb" -h 127.0.0.1 -U korvane korvane
  "$bin/pg_ctl" -D "$PGDATA" -w stop
fi
unset PGPASSWORD
exec "$bin/postgres" -D "$PGDATA" -c listen_addresses='*'
