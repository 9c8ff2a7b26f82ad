#!/bin/sh
# The manual page names every option that quindle3d --help lists, and no
# other: the two are written apart (linux/quindle3d.6.in, linux/options.cpp).
#   manpage_test.sh PAGE PROGRAM
set -eu
page=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# roff writes a dash as \-
sed 's/\\-/-/g' "$page" | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u >"$work/page"
"$program" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u >"$work/help"
[ -s "$work/help" ] || { echo "quindle3d --help named no option"; exit 1; }
if ! diff -u "$work/help" "$work/page" >"$work/diff"; then
  echo "the manual page and --help name different options (- only in --help, + only in the page):"
  tail -n +3 "$work/diff" | grep -E '^[-+]'
  exit 1
fi
echo "the manual page and --help name the same $(wc -l <"$work/help") options"
