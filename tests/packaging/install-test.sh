#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it the way an outside user would:
# examples/feed-reader builds against the tree and prints the channel and items of a feed
# served on loopback.
#   cmake       the example's own CMake project, with find_package(Quorvel)
#   pkg-config  one compiler command with `pkg-config --cflags --libs quorvel`; the installed
#               kFeedDoc also exports the feed
#
#   install-test.sh cmake|pkg-config BUILD_DIR SOURCE_DIR CXX "EXTRA FLAGS"
# The extra flags are the build's own instrumentation (sanitizers), which an outside program
# linking its archives needs too.
set -euo pipefail
mode=$1 build=$2 source=$3 cxx=$4 flags=${5:-}
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# What the tree holds.
for path in bin/kFeedDoc include/quorvel/rss/QvRss.h include/quorvel/core/StringBuffer.h \
            share/man/man1/kFeedDoc.1.gz; do
    [ -e "$prefix/$path" ] || fail "missing $path"
done
libdir=$(cd "$prefix" && ls -d lib*/cmake/Quorvel | head -1 | sed 's,/cmake/Quorvel,,')
[ -n "$libdir" ] || fail "no lib*/cmake/Quorvel"
[ -e "$prefix/$libdir/libqv_rss.a" ] || fail "missing $libdir/libqv_rss.a"
[ -e "$prefix/$libdir/pkgconfig/quorvel.pc" ] || fail "missing quorvel.pc"
# Nothing in the package config may point back into the build or source tree.
if grep -rl -e "$build" -e "$source" "$prefix/$libdir/cmake" "$prefix/$libdir/pkgconfig"; then
    fail "the installed package files name the build or source tree"
fi

# A feed on loopback.
mkdir -p "$work/www"
cat >"$work/www/feed.xml" <<'FEED'
<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel>
<title>Harbour News</title><link>http://harbour.example/</link>
<description>Boats &amp; weather</description>
<item><title>Ferry runs late</title><link>http://harbour.example/1</link>
<pubDate>Sun, 13 Dec 2026 04:00:00 GMT</pubDate><author>pilot@harbour.example</author></item>
<item><title>Café opens</title><link>http://harbour.example/2</link></item>
</channel></rss>
FEED
python3 "$source/tests/packaging/feed-server.py" "$work/www" "$work/port" 120 &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || fail "the feed server did not start"
url="http://127.0.0.1:$(cat "$work/port")/feed.xml"

if [ "$mode" = pkg-config ]; then
# The installed program.
mkdir -p "$work/data/TALVEX/vQTS"
status=0
PROGRAMDATA=$work/data QV_REGISTRY_ROOT=$work/registry "$prefix/bin/kFeedDoc" "$url" || status=$?
[ "$status" -eq 0 ] || fail "installed kFeedDoc exited with $status"
[ -s "$work/data/TALVEX/vQTS/DuCor/RssLinks/Temp_RSS.xml" ] || fail "no Temp_RSS.xml"
fi

# The example, built both ways.
expected="Channel
  title        Harbour News
  link         http://harbour.example/
  description  Boats & weather
2 items
Item 1
  title        Ferry runs late
  link         http://harbour.example/1
  date         Sun, 13 Dec 2026 04:00:00 GMT
  author       pilot@harbour.example
Item 2
  title        Café opens
  link         http://harbour.example/2
  date         
  author       "

if [ "$mode" = cmake ]; then
CXX=$cxx cmake -S "$source/examples/feed-reader" -B "$work/with-cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "configuring with find_package"; }
cmake --build "$work/with-cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building with find_package"; }
output=$("$work/with-cmake/feed-reader" "$url") || fail "feed-reader (find_package) failed"
[ "$output" = "$expected" ] || fail "feed-reader (find_package) printed:
$output"

else
# shellcheck disable=SC2046,SC2086
PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig \
    "$cxx" $flags "$source/examples/feed-reader/feed-reader.cpp" \
    $(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs quorvel) \
    -o "$work/feed-reader-pc" 2>"$work/pc.log" || { cat "$work/pc.log"; fail "building with pkg-config"; }
output=$("$work/feed-reader-pc" "$url") || fail "feed-reader (pkg-config) failed"
[ "$output" = "$expected" ] || fail "feed-reader (pkg-config) printed:
$output"

# A download that fails is reported, not printed as an empty feed.
status=0
"$work/feed-reader-pc" "http://127.0.0.1:$(cat "$work/port")/missing.xml" >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "feed-reader on a missing feed exited with $status"
fi
echo "PASS: the installed tree with $mode"
