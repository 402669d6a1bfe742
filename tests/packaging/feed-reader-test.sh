#!/usr/bin/env bash
# Runs a built feed-reader (examples/feed-reader) against fixtures/feed.xml served on loopback:
# it must print the channel and items as fixtures/feed-reader.expected shows them, and end with
# status 1 when the feed is missing. Used for the example built in the tree and by install-test.sh.
#   feed-reader-test.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$1 source=$2
here=$source/tests/packaging
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/www"
cp "$here/fixtures/feed.xml" "$work/www/feed.xml"
python3 "$here/feed-server.py" "$work/www" "$work/port" 120 &
server=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || fail "the feed server did not start"
base="http://127.0.0.1:$(cat "$work/port")"

"$program" "$base/feed.xml" >"$work/output" || fail "$program failed on the feed"
diff -u "$here/fixtures/feed-reader.expected" "$work/output" || fail "$program printed something else"
status=0
"$program" "$base/missing.xml" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "$program on a missing feed exited with $status"
echo "PASS: $program"
