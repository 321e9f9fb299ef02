#!/usr/bin/env bash
# The command line's main job beside libvips and ImageMagick: a 5000 x 5000 RGB TIFF,
# 100 pixels cropped from each edge, shrunk to 90 % with a triangle (bilinear) filter,
# sharpened with the 3x3 mask of centre 17 and divisor 9, saved as TIFF. Wall time and
# peak memory (GNU time "%e %M"), median of five runs each; then the start-up cost of
# one process converting a 64 x 64 PNG (hyperfine).
# Usage: bench/cli_convert.sh [path to ordalith]   (scripts/bench.sh passes its build)
set -euo pipefail
cd "$(dirname "$0")/.."
ORDALITH="${1:-build/bench/bin/ordalith}"
RUNS=5
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

/usr/bin/python3 - "$WORK" <<'PY'
import sys
import numpy as np
from PIL import Image
folder = sys.argv[1]
rng = np.random.default_rng(7)
y, x = np.mgrid[0:5000, 0:5000]
rgb = np.stack([(x * 255 // 4999), (y * 255 // 4999), ((x + y) % 256)], axis=-1).astype(np.int16)
rgb += rng.integers(-20, 21, size=rgb.shape, dtype=np.int16)
Image.fromarray(np.clip(rgb, 0, 255).astype(np.uint8), "RGB").save(folder + "/in.tif")
Image.new("RGB", (64, 64), (40, 90, 160)).save(folder + "/small.png")
PY
printf '3 3 9 0\n-1 -1 -1\n-1 17 -1\n-1 -1 -1\n' > "$WORK/mask.mat"

# One run of a command: "seconds kilobytes" of its peak process (the largest of a chain).
measure() {
  local total=0 peak=0 line
  while IFS= read -r step; do
    line=$(/usr/bin/time -f "%e %M" bash -c "$step" 2>&1 >/dev/null | tail -1)
    total=$(awk -v a="$total" -v b="${line% *}" 'BEGIN {print a + b}')
    (( ${line#* } > peak )) && peak=${line#* }
  done
  echo "$total $peak"
}
median() { sort -n | awk '{a[NR]=$0} END {print a[int((NR+1)/2)]}'; }

run() {
  local name="$1" steps="$2" times=() mems=()
  for _ in $(seq $RUNS); do
    read -r t m < <(echo "$steps" | measure)
    times+=("$t"); mems+=("$m")
  done
  local t m
  t=$(printf '%s\n' "${times[@]}" | median)
  m=$(printf '%s\n' "${mems[@]}" | median)
  printf '%-12s %8.2f s %10d KB\n' "$name" "$t" "$m"
  eval "${name}_time=$t; ${name}_mem=$m"
}

run ordalith "$ORDALITH -convert $WORK/in.tif -crop 100,100,4800,4800 -width 4320 -sharpen 10 -format TIF -to $WORK/ours.tif -scalingAlgorithm 6"
run vips "vips crop $WORK/in.tif $WORK/a.v 100 100 4800 4800
vips resize $WORK/a.v $WORK/b.v 0.9 --kernel linear
vips conv $WORK/b.v $WORK/vips.tif $WORK/mask.mat"
run magick "convert $WORK/in.tif -shave 100x100 -filter Triangle -resize 90% -define convolve:scale=0.1111111 -morphology Convolve '3x3: -1,-1,-1 -1,17,-1 -1,-1,-1' $WORK/magick.tif"

decoded=$((5000 * 5000 * 3 / 1024))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "time ordalith / vips: $(ratio "$ordalith_time" "$vips_time")  (goal 1.2 at most)"
echo "peak ordalith / decoded image: $(ratio "$ordalith_mem" "$decoded")  (goal 3 at most)"
hyperfine --shell=none --warmup 3 --runs 40 --export-markdown /dev/null \
  "$ORDALITH -convert $WORK/small.png -width 32 -to $WORK/small.jpg" 2>/dev/null | grep -E 'Time|Range'
