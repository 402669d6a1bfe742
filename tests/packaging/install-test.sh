#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it the way an outside user would:
# examples/feed-reader builds against the tree and prints the channel and items of a feed served
# on loopback (feed-reader-test.sh).
#   cmake       the example's own CMake project, with find_package(Quorvel)
#   pkg-config  one compiler command with `pkg-config --cflags --libs quorvel`; the installed
#               kFeedDoc also exports the feed
#
#   install-test.sh cmake|pkg-config BUILD_DIR SOURCE_DIR CXX
set -euo pipefail
mode=$1 build=$2 source=$3 cxx=$4
here=$source/tests/packaging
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
# Nothing in the package files may point back into the build or source tree.
if grep -rl -e "$build" -e "$source" "$prefix/$libdir/cmake" "$prefix/$libdir/pkgconfig"; then
    fail "the installed package files name the build or source tree"
fi

if [ "$mode" = cmake ]; then
    CXX=$cxx cmake -S "$source/examples/feed-reader" -B "$work/with-cmake" \
        -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 ||
        { cat "$work/cmake.log"; fail "configuring with find_package"; }
    cmake --build "$work/with-cmake" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log"; fail "building with find_package"; }
    "$here/feed-reader-test.sh" "$work/with-cmake/feed-reader" "$source" || fail "feed-reader (find_package)"
else
    export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    # shellcheck disable=SC2046
    "$cxx" "$source/examples/feed-reader/feed-reader.cpp" $(pkg-config --cflags --libs quorvel) \
        -o "$work/feed-reader" 2>"$work/pc.log" || { cat "$work/pc.log"; fail "building with pkg-config"; }
    "$here/feed-reader-test.sh" "$work/feed-reader" "$source" || fail "feed-reader (pkg-config)"

    # The installed program exports the same feed.
    mkdir -p "$work/www" "$work/data/TALVEX/vQTS"
    cp "$here/fixtures/feed.xml" "$work/www/"
    python3 "$here/feed-server.py" "$work/www" "$work/port" 120 &
    server=$!
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
    [ -s "$work/port" ] || fail "the feed server did not start"
    status=0
    PROGRAMDATA=$work/data QV_REGISTRY_ROOT=$work/registry "$prefix/bin/kFeedDoc" \
        "http://127.0.0.1:$(cat "$work/port")/feed.xml" || status=$?
    [ "$status" -eq 0 ] || fail "installed kFeedDoc exited with $status"
    [ -s "$work/data/TALVEX/vQTS/DuCor/RssLinks/Temp_RSS.xml" ] || fail "no Temp_RSS.xml"
fi
echo "PASS: the installed tree with $mode"
