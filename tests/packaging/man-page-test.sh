#!/usr/bin/env bash
# Renders the manual page as `man -l` does, with groff's warnings on: any warning (a bad macro,
# a line that cannot be broken, an unknown escape) fails the test, and so does a section the
# page must have that is missing.
#   man-page-test.sh PAGE
set -euo pipefail
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l "$page" >"$work/out" 2>"$work/err" || {
    cat "$work/err"; echo "FAIL: man -l exited with an error" >&2; exit 1; }
if [ -s "$work/err" ]; then
    cat "$work/err" >&2
    echo "FAIL: man -l warned" >&2
    exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS" SECURITY EXAMPLES; do
    grep -q "^$section\$" "$work/out" || { echo "FAIL: no $section section" >&2; exit 1; }
done
for text in KFEEDDOC_DIAGNOSTICS PROGRAMDATA "kFeedDoc_DDMMYYYY.Log" "Temp_RSS.xml" 255 \
            "does not verify"; do
    grep -q -- "$text" "$work/out" || { echo "FAIL: the page does not mention $text" >&2; exit 1; }
done
echo "PASS: $page renders without warnings"
