#!/bin/sh
# The Debian package of a build tree, made afresh by CPack into a folder of
# its own: the program where xscreensaver looks for hacks, the description
# where its settings dialog looks, and the libraries it needs (libGL, not
# OSMesa, whose gl* functions would take the drawing away from the window).
set -eu
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/quindle3d_*_*.deb)
fail() { echo "package_test: $*"; exit 1; }
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/libexec/xscreensaver/quindle3d ./usr/share/xscreensaver/config/quindle3d.xml; do
  echo "$files" | grep -qx "$path" || fail "$path is not in the package: $files"
done
echo "$files" | grep -v '/$' | grep -vqx -e ./usr/libexec/xscreensaver/quindle3d -e ./usr/share/xscreensaver/config/quindle3d.xml \
  && fail "the package holds more than the program and its description: $files"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libgl1 libx11-6 libglu1; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
echo "$depends" | grep -qi osmesa && fail "Depends names OSMesa: $depends"
dpkg-deb -f "$deb" Package | grep -qx quindle3d || fail "not named quindle3d"
echo "package_test: $(basename "$deb") holds the program and its description; Depends: $depends"
