#!/usr/bin/env bash
# The server supervisor starts every listed server, starts one again when it exits, logs the
# status, and stops them all on SIGTERM. A stand-in program records each start and exits.
set -eu
supervisor=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/fake-korvane" <<FAKE
#!/usr/bin/env bash
echo "\$*" >> "$work/starts"
case "\$*" in *quick*) exit 3 ;; *) exec sleep 30 ;; esac
FAKE
chmod +x "$work/fake-korvane"
cat > "$work/servers" <<LIST
# two servers: one that exits at once, one that keeps running
quick  --game coop --port 1 quick
steady --game tdm --mission 2 --port 2
LIST

count() { awk -v p="$1" 'index($0, p) { n++ } END { print n + 0 }' "$work/starts" 2>/dev/null || echo 0; }

"$supervisor" "$work/servers" "$work/fake-korvane" 2> "$work/log" &
pid=$!
for _ in $(seq 1 60); do
    [ "$(count quick)" -ge 3 ] && break
    sleep 0.1
done
kill -TERM "$pid"
wait "$pid" || true

fail() { echo "FAIL: $*"; cat "$work/log"; exit 1; }
[ "$(count quick)" -ge 3 ] || fail "the quick server was not started again"
[ "$(count "mission 2")" -eq 1 ] || fail "the steady server was started more than once"
grep -q -- "--server --game tdm --mission 2 --port 2" "$work/starts" || fail "arguments did not reach the server"
grep -q "quick: exited with status 3" "$work/log" || fail "the exit status was not logged"
grep -q "pausing 2 s" "$work/log" || fail "no growing pause for a server that keeps exiting"
sleep 0.5
pgrep -f "$work/fake-korvane" > /dev/null && fail "a server outlived the supervisor"
echo "ok"
