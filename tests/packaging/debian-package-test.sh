#!/usr/bin/env bash
# Makes the Debian package with CPack from the build, checks what it holds and depends on, and
# runs lintian over it: any error fails the test (warnings are shown).
#   debian-package-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1) || {
    cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/*.deb)
[ -f "$deb" ] || fail "no package made"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libbz2-1.0 libtommath1; do
    echo "$depends" | grep -q "\b$package\b" || fail "Depends lacks $package: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
for path in ./usr/bin/kFeedDoc ./usr/share/man/man1/kFeedDoc.1.gz ./usr/include/quorvel/rss/QvRss.h \
            /pkgconfig/quorvel.pc /cmake/Quorvel/QuorvelConfig.cmake /libqv_rss.a \
            ./usr/share/doc/kfeeddoc/copyright; do
    grep -qF "$path" "$work/contents" || fail "the package lacks $path"
done

lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
if grep -q '^E:' "$work/lintian"; then
    fail "lintian found errors"
fi
echo "PASS: $(basename "$deb")"
