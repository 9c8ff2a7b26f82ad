#!/usr/bin/env bash
# Draws the saver's icon: a few coloured nodes joined by grey rods on a dark
# rounded tile, as the saver grows them. Writes host/quindle3d.ico with the
# sizes 16, 24, 32, 48, 64 and 256 (ImageMagick 6).
#
#   tools/make-icon.sh
set -euo pipefail
cd "$(dirname "$0")/.."
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Nodes: x y radius colour (256 x 256 canvas, back to front).
nodes=(
  "70 80 22 #3060ff"
  "180 60 20 #20c040"
  "128 128 30 #ff3030"
  "60 190 24 #ffc020"
  "196 176 26 #c040ff"
)
links=("0 2" "1 2" "2 3" "2 4" "0 3" "1 4")

draw=()
for link in "${links[@]}"; do
  read -r a b <<<"$link"
  read -r xa ya _ _ <<<"${nodes[$a]}"
  read -r xb yb _ _ <<<"${nodes[$b]}"
  draw+=(-stroke '#9a9a9a' -strokewidth 9 -draw "line $xa,$ya $xb,$yb")
done
$convert -size 256x256 xc:none -fill '#101830' -stroke '#405080' -strokewidth 4 \
  -draw 'roundrectangle 6,6 249,249 36,36' "${draw[@]}" "$work/base.png"

layers=("$work/base.png")
i=0
for node in "${nodes[@]}"; do
  read -r x y r colour <<<"$node"
  # A lit sphere: a radial gradient from a pale highlight to the colour and
  # a dark rim, cut to a disc.
  d=$((2 * r))
  $convert -size ${d}x${d} radial-gradient:"#ffffff"-"$colour" \
    \( -size ${d}x${d} xc:black -fill white -draw "circle $r,$r $r,0" \) \
    -alpha off -compose CopyOpacity -composite "$work/node$i.png"
  layers+=(\( "$work/node$i.png" -geometry +$((x - r))+$((y - r)) \) -composite)
  i=$((i + 1))
done
$convert "${layers[@]}" "$work/icon256.png"

sizes=()
for s in 16 24 32 48 64; do
  $convert "$work/icon256.png" -resize ${s}x${s} "$work/icon$s.png"
  sizes+=("$work/icon$s.png")
done
# The 256 size goes in as an 8-bit PNG, the only kind the system reads there.
$convert "${sizes[@]}" \( "$work/icon256.png" -depth 8 \) host/quindle3d.ico
# ICON_PREVIEW=file.png keeps the large picture to look at.
if [ -n "${ICON_PREVIEW:-}" ]; then cp "$work/icon256.png" "$ICON_PREVIEW"; fi
echo "host/quindle3d.ico written"
