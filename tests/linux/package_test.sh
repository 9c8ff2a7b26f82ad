#!/bin/sh
# The Debian package: exactly the files it is meant to hold (the program
# where xscreensaver looks for hacks, the description where its settings
# dialog looks, the manual page, the documents Debian asks for, lintian's
# notes), the libraries it needs (libGL, not OSMesa, whose gl* functions
# would take the drawing away from the window), the project's version, and
# lintian --pedantic with no error and no warning.
#
#   package_test.sh BUILD_DIR   made afresh by CPack from that build tree
#   package_test.sh FILE.deb    a package made already (scripts/release's)
#   VERSION=X.Y.Z               the version the package must carry (optional)
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package_test: $*"; exit 1; }
case $1 in
  *.deb) deb=$1 ;;
  *)
    cpack --config "$1/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
    deb=$(ls "$out"/quindle3d_*_*.deb) ;;
esac

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
expected=$(sort <<'EOF'
./usr/libexec/xscreensaver/quindle3d
./usr/bin/quindle3d-wayland
./usr/bin/quindle3d-idle
./usr/share/xscreensaver/config/quindle3d.xml
./usr/share/man/man6/quindle3d.6.gz
./usr/share/man/man6/quindle3d-wayland.6.gz
./usr/share/man/man6/quindle3d-idle.6.gz
./usr/share/doc/quindle3d/copyright
./usr/share/doc/quindle3d/changelog.Debian.gz
./usr/share/doc/quindle3d/changelog.gz
./usr/share/lintian/overrides/quindle3d
EOF
)
[ "$files" = "$expected" ] || fail "the package holds
$files
instead of
$expected"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libgl1 libx11-6 libglu1 libwayland-client0 libwayland-egl1 libegl1 libopengl0 libsystemd0; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
echo "$depends" | grep -qi osmesa && fail "Depends names OSMesa: $depends"
dpkg-deb -f "$deb" Package | grep -qx quindle3d || fail "not named quindle3d"
if [ -n "${VERSION:-}" ]; then
  dpkg-deb -f "$deb" Version | grep -qx "$VERSION-[0-9]*" || fail "version $(dpkg-deb -f "$deb" Version), not $VERSION"
  [ "$(basename "$deb")" = "quindle3d_${VERSION}_$(dpkg --print-architecture).deb" ] || fail "named $(basename "$deb")"
fi
dpkg-deb -f "$deb" Maintainer | grep -q '<[^@ ]*@[^@ ]*>' || fail "the maintainer has no address"

# The manual page is the one xscreensaver's users look for, and the
# program in the package is stripped of what Debian's packages never carry.
mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
zcat "$out/root/usr/share/man/man6/quindle3d.6.gz" | grep -q '^\.TH QUINDLE3D 6 ' || fail "the manual page is not quindle3d(6)"
for program in usr/libexec/xscreensaver/quindle3d usr/bin/quindle3d-wayland usr/bin/quindle3d-idle; do
  readelf -S "$out/root/$program" | grep -q '\.comment' && fail "$program keeps its .comment section"
done
# Each host links its own window system's libraries and not the other's.
objdump -p "$out/root/usr/libexec/xscreensaver/quindle3d" | grep -q 'NEEDED.*libwayland' && fail "the X11 host links Wayland"
objdump -p "$out/root/usr/bin/quindle3d-wayland" | grep -Eq 'NEEDED.*(libX11|libGLX|libGL\.so)' &&
  fail "the Wayland host links X11 or GLX"
# The idle starter lives the whole session: Wayland's client library and
# sd-bus, none of the saver's drawing.
objdump -p "$out/root/usr/bin/quindle3d-idle" | grep -Eq 'NEEDED.*(libX11|libGL|libEGL|libOpenGL|libGLU)' &&
  fail "the idle starter links a drawing library"
zcat "$out/root/usr/share/man/man6/quindle3d-idle.6.gz" | grep -q '^\.TH QUINDLE3D\\-IDLE 6 ' ||
  fail "the idle starter's manual page is not quindle3d-idle(6)"
# Nothing that starts for every user: the autostart entry is each user's own.
dpkg-deb -c "$deb" | grep -q 'etc/xdg/autostart' && fail "the package starts something for every user"
[ "$(readlink "$out/root/usr/share/man/man6/quindle3d-wayland.6.gz")" = quindle3d.6.gz ] ||
  fail "quindle3d-wayland(6) is not the manual page of quindle3d(6)"

# lintian names its tags E: error, W: warning, I: info, P: pedantic, X:
# experimental, O: overridden. The log shows them all; errors and
# warnings fail.
lintian --pedantic --info --display-experimental --show-overrides "$deb" >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
grep -E '^[EW]: ' "$out/lintian.log" && fail "lintian reports errors or warnings"
echo "package_test: $(basename "$deb") holds exactly its $(echo "$files" | wc -l) files; lintian: no error, no warning; Depends: $depends"
