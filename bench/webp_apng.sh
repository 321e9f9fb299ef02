#!/usr/bin/env bash
# Two readers on the command line beside their peers, whole processes in turn:
# - a photo-like opaque 6000 x 4000 WebP (cwebp -q 90) written as TIFF, beside
#   `dwebp -tiff` (goal: wall at most 1.0, peak memory at most 1.5 of dwebp's);
# - the first frame of a 40-frame 4096 x 4096 animated PNG (ffmpeg's apng muxer) written
#   as TIFF, beside ImageMagick's `convert 'f.png[0]'` (goal: wall at most 1.5).
# Each pair runs ordalith then its peer, RUNS times (7 by default); printed are the
# medians of wall seconds and peak memory (GNU time) and the medians of the pairs'
# ratios, then whether the outputs' pixels are the same (Pillow and numpy).
# Run it under `taskset` to keep it off busy cores; the load average is printed first.
# Usage: bench/webp_apng.sh [path to ordalith]   (default: the bench build's)
set -euo pipefail
cd "$(dirname "$0")/.."
ORDALITH="$(realpath "${1:-build/bench/bin/ordalith}")"
RUNS="${RUNS:-7}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

bash bench/photo_like.sh 6000 4000 "$WORK/photo.png[compression=1]"
cwebp -quiet -q 90 "$WORK/photo.png" -o "$WORK/photo.webp"
rm -f "$WORK/photo.png"
ffmpeg -v error -f lavfi -i "testsrc2=size=4096x4096:rate=10" -frames:v 40 -plays 0 -f apng "$WORK/film.png"

median() { sort -g | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }

# pair <title> <ordalith output> <peer output> -- <ordalith command> -- <peer command>
pair() {
  local title="$1" ours_out="$2" theirs_out="$3"
  shift 4
  local ours=() theirs=()
  while [[ $1 != -- ]]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local walls=() peaks=() ow=() tw=() om=() tm=()
  for _ in $(seq "$RUNS"); do
    rm -f "$ours_out" "$theirs_out"
    read -r w1 m1 < <(/usr/bin/time -f "%e %M" "${ours[@]}" 2>&1 >/dev/null | tail -1)
    read -r w2 m2 < <(/usr/bin/time -f "%e %M" "${theirs[@]}" 2>&1 >/dev/null | tail -1)
    ow+=("$w1") tw+=("$w2") om+=("$m1") tm+=("$m2")
    walls+=("$(awk -v a="$w1" -v b="$w2" 'BEGIN {printf "%.3f", a / b}')")
    peaks+=("$(awk -v a="$m1" -v b="$m2" 'BEGIN {printf "%.3f", a / b}')")
  done
  echo "== $title"
  echo "wall s: ordalith $(printf '%s\n' "${ow[@]}" | median), peer $(printf '%s\n' "${tw[@]}" | median);" \
       "ratio $(printf '%s\n' "${walls[@]}" | median) (pairs ${walls[*]})"
  echo "peak MiB: ordalith $(( $(printf '%s\n' "${om[@]}" | median) / 1024 )), peer $(( $(printf '%s\n' "${tm[@]}" | median) / 1024 ));" \
       "ratio $(printf '%s\n' "${peaks[@]}" | median)"
  /usr/bin/python3 - "$ours_out" "$theirs_out" <<'PY'
import sys
import numpy as np
from PIL import Image
a, b = (np.asarray(Image.open(p).convert("RGBA")) for p in sys.argv[1:3])
print("pixels:", "the same" if a.shape == b.shape and (a == b).all() else "DIFFERENT")
PY
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), runs: $RUNS"
pair "6000 x 4000 WebP to TIFF beside dwebp -tiff" "$WORK/webp-ordalith.tif" "$WORK/webp-dwebp.tif" -- \
  "$ORDALITH" -convert "$WORK/photo.webp" -format TIF -to "$WORK/webp-ordalith.tif" -- \
  dwebp -quiet "$WORK/photo.webp" -tiff -o "$WORK/webp-dwebp.tif"
# ImageMagick 6's binary by its full name where it is installed, else convert.
magick_convert=convert
command -v convert-im6.q16 >/dev/null && magick_convert=convert-im6.q16
pair "40-frame 4096 x 4096 APNG, first frame to TIFF, beside convert 'f.png[0]'" \
  "$WORK/film-ordalith.tif" "$WORK/film-magick.tif" -- \
  "$ORDALITH" -convert "$WORK/film.png" -format TIF -to "$WORK/film-ordalith.tif" -- \
  "$magick_convert" "$WORK/film.png[0]" -compress none "$WORK/film-magick.tif"
