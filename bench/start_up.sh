#!/usr/bin/env bash
# The start of one conversion beside its peers: a 64 x 64 PNG made a JPEG by ordalith and
# by ImageMagick's convert, RUNS times (200 by default) in batches of BATCH (20) taken in
# turn after a warm-up, the medians of the batches' processor time (user + system, bash's
# clock) and wall time a run, and the shared
# libraries each maps (the dynamic loader's list, LD_DEBUG=files). Then a 24-megapixel DNG
# (a 12-bit RGGB mosaic) developed at 16 bits to TIFF beside the raw engine's own tool
# (dcraw_emu -6 -T), DNG_RUNS times (5 by default), medians of wall and processor time.
# Usage: bench/start_up.sh [path to ordalith]   (default: the bench preset's build)
set -euo pipefail
cd "$(dirname "$0")/.."
ORDALITH="$(realpath "${1:-build/bench/bin/ordalith}")"
RUNS="${RUNS:-200}"
DNG_RUNS="${DNG_RUNS:-5}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 -c "from PIL import Image; Image.new('RGB', (64, 64), (40, 90, 160)).save('$WORK/small.png')"

median() { sort -g | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
small_run() {  # tool
  if [[ $1 == ordalith ]]; then "$ORDALITH" -convert "$WORK/small.png" -to "$WORK/small-ordalith.jpg"
  else convert "$WORK/small.png" "$WORK/small-magick.jpg"; fi
}
mapped() {  # tool: the shared libraries the loader maps for the run
  LD_DEBUG=files small_run "$1" 2>&1 >/dev/null | grep -c "generating link map"
}
declare -A wall=() cpu=()
for tool in ordalith magick; do small_run "$tool" >/dev/null 2>&1; done
# Batches of BATCH runs, so that the processor time's clock ticks average out.
BATCH="${BATCH:-20}"
TIMEFORMAT='%3R %3U %3S'
for _ in $(seq $((RUNS / BATCH))); do
  for tool in ordalith magick; do
    read -r w u s < <({ time for _ in $(seq "$BATCH"); do rm -f "$WORK"/small-*.jpg; small_run "$tool"; done >/dev/null 2>&1; } 2>&1)
    wall[$tool]+="$(awk -v v="$w" -v n="$BATCH" 'BEGIN {print v / n}') "
    cpu[$tool]+="$(awk -v u="$u" -v s="$s" -v n="$BATCH" 'BEGIN {print (u + s) / n}') "
  done
done
echo "== 64 x 64 PNG to JPEG, $RUNS runs in batches of $BATCH in turn, medians of the batches' means"
printf '%-9s %8s %8s %10s\n' tool "wall ms" "cpu ms" libraries
declare -A mc=()
for tool in ordalith magick; do
  mw=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
  mc[$tool]=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
  printf '%-9s %8.2f %8.2f %10s\n' "$tool" "$(awk -v v="$mw" 'BEGIN {print v * 1000}')" \
         "$(awk -v v="${mc[$tool]}" 'BEGIN {print v * 1000}')" "$(mapped "$tool")"
done
echo "cpu ordalith / ImageMagick: $(ratio "${mc[ordalith]}" "${mc[magick]}") (goal at most 1.2)"

/usr/bin/python3 - "$WORK/cam.dng" <<'PY'
import sys, numpy as np, tifffile
W, H = 6000, 4000
rng = np.random.default_rng(4)
y, x = np.mgrid[0:H, 0:W]
cfa = (200 + (x * 3000 // W) + (y * 2000 // H) + rng.integers(0, 300, (H, W))).astype(np.uint16)
tags = [
    (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
    (50708, 's', 0, "Bench Cam", True), (50717, 'I', 1, 4095, True), (50714, 'H', 1, 200, True),
    (50721, '2i', 9, (10000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 12000, 10000, 1000, 10000,
                      -500, 10000, 1000, 10000, 8000, 10000), True),
    (50728, '2I', 3, (5, 10, 10, 10, 7, 10), True), (50778, 'H', 1, 21, True),
]
with tifffile.TiffWriter(sys.argv[1]) as tw:
    tw.write(cfa, photometric=32803, compression=None, extratags=tags, subfiletype=0, metadata=None)
PY
cp "$WORK/cam.dng" "$WORK/peer.dng"
declare -A dwall=() dcpu=()
for _ in $(seq "$DNG_RUNS"); do
  for tool in ordalith dcraw_emu; do
    rm -f "$WORK/cam-ordalith.tif" "$WORK/peer.dng.tiff"
    if [[ $tool == ordalith ]]; then
      read -r w u s < <({ time "$ORDALITH" -convert "$WORK/cam.dng" -format TIF -to "$WORK/cam-ordalith.tif" >/dev/null 2>&1; } 2>&1)
    else
      read -r w u s < <({ time dcraw_emu -6 -T "$WORK/peer.dng" >/dev/null 2>&1; } 2>&1)
    fi
    dwall[$tool]+="$w "; dcpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "
  done
done
echo "== 6000 x 4000 DNG developed to 16-bit TIFF, $DNG_RUNS runs in turn, medians"
printf '%-9s %8s %8s\n' tool "wall s" "cpu s"
declare -A dw=()
for tool in ordalith dcraw_emu; do
  dw[$tool]=$(echo "${dwall[$tool]}" | tr ' ' '\n' | grep . | median)
  printf '%-9s %8.2f %8.2f\n' "$tool" "${dw[$tool]}" "$(echo "${dcpu[$tool]}" | tr ' ' '\n' | grep . | median)"
done
echo "wall ordalith / dcraw_emu: $(ratio "${dw[ordalith]}" "${dw[dcraw_emu]}") (goal at most 1.2)"
