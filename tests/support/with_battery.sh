#!/bin/sh
# Runs a command with a battery of its own: a folder laid out as the
# kernel's power-supply class (a mains supply offline, a system battery
# discharging) bound over /sys/class/power_supply in a mount namespace of
# the command's own, so that nothing else on the machine sees it. The
# folder's path is in QUINDLE_TEST_BATTERY: the command unplugs and plugs
# back by changing its files. Root only; without a namespace the command
# runs as it is, without the variable (its battery tests skip).
#   with_battery.sh COMMAND [ARG...]
set -eu
if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  exec "$@"
fi
folder=$(mktemp -d /tmp/q3d-battery.XXXXXX)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/AC" "$folder/BAT0"
echo Mains >"$folder/AC/type"
echo 0 >"$folder/AC/online"
echo Battery >"$folder/BAT0/type"
echo System >"$folder/BAT0/scope"
echo Discharging >"$folder/BAT0/status"
echo 60 >"$folder/BAT0/capacity"
export QUINDLE_TEST_BATTERY="$folder"
unshare -m --propagation private sh -c 'mount --bind "$QUINDLE_TEST_BATTERY" /sys/class/power_supply && exec "$@"' sh "$@"
