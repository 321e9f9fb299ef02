#!/usr/bin/env bash
# The command line's main job beside libvips and ImageMagick: a 5000 x 5000 RGB TIFF, tiled
# 128 x 128 and in one strip (Pillow's default), 100 pixels cropped from each edge, shrunk
# to 4320 wide, sharpened, saved as TIFF:
#   ordalith -convert in.tif -crop 100,100,4800,4800 -width 4320 -sharpen 10 -format TIF -to out.tif
# The libvips peer is one process linking libvips (bench/vips-bench.c: linear kernel, the
# 3 x 3 mask of centre 16 and divisor 8); ImageMagick runs the same steps (triangle filter,
# the mask of centre 17 and divisor 9 that -sharpen 10 uses). The three run in turn, RUNS
# times (5 by default); each figure is the median: wall and CPU seconds and peak memory
# (GNU time), then the wall ratios and the peak against two decoded images plus 32 MiB.
# Then a 6250 x 6250 JPEG made 1600 wide (JPEG out) beside vipsthumbnail, in turn, the
# same way. Then the user's road beside its peer's for a TIFF written again with no step
# (`vips copy`), 16-bit RGB and CMYK TIFFs written again and the RGB one turned a quarter
# (`vips copy`, `vips rot`), a DNG developed at 16 bits (`dcraw_emu -6 -T`), a camera-size JPEG and WebP
# to TIFF (djpeg, `dwebp -ppm`), that JPEG to SGI, Sun raster and XWD (ImageMagick), a
# 64-megapixel JPEG halved, square and camera-shaped (`vips resize`), a 40-frame GIF
# written as PNG (ImageMagick's convert of its first frame) and JPEG 2000 decoding
# (`grk_decompress`). Then the job's peak memory beside vips-bench's on tiled pictures of
# 1,000, 5,000 and 10,000 pixels square. Last, the start-up cost of one process
# converting a 64 x 64 PNG to JPEG beside ImageMagick's convert doing the same, in turn.
# Run it under `taskset` to keep it off busy cores; the load average is printed first.
# Usage: bench/cli_convert.sh [path to ordalith]   (scripts/bench.sh passes its build)
set -euo pipefail
cd "$(dirname "$0")/.."
ORDALITH="$(realpath "${1:-build/bench/bin/ordalith}")"
RUNS="${RUNS:-5}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

gcc -O2 -o "$WORK/vips-bench" bench/vips-bench.c $(pkg-config --cflags --libs vips)
# Noise in three bands, tiled by libvips; the same pixels in one strip by Pillow.
for band in 1 2 3; do vips gaussnoise "$WORK/n$band.v" 5000 5000 --mean $((70 + 40 * band)) --sigma 45; done
vips bandjoin "$WORK/n1.v $WORK/n2.v $WORK/n3.v" "$WORK/joined.v"
vips cast "$WORK/joined.v" "$WORK/rgb.v" uchar
vips copy "$WORK/rgb.v" "$WORK/srgb.v" --interpretation srgb
vips tiffsave "$WORK/srgb.v" "$WORK/tiled.tif" --tile --tile-width 128 --tile-height 128
# A photo-like 6250 x 6250 JPEG: softened noise.
bash bench/photo_like.sh 6250 6250 "$WORK/jsrgb.v"
vips jpegsave "$WORK/jsrgb.v" "$WORK/large.jpg" --Q 90
rm -f "$WORK"/*.v
/usr/bin/python3 - "$WORK" <<'PY'
import sys
from PIL import Image
folder = sys.argv[1]
Image.open(folder + "/tiled.tif").convert("RGB").save(folder + "/stripped.tif")
Image.new("RGB", (64, 64), (40, 90, 160)).save(folder + "/small.png")
PY

# Each timed run writes a new file, as a user's conversion into another folder or name
# does: the outputs of the run before are removed first, outside the timing.
clear_outputs() {
  rm -f "$WORK"/out-*.tif "$WORK"/small-*.jpg "$WORK"/copy-*.tif "$WORK"/*-ordalith.tif "$WORK"/*-grok.tif \
        "$WORK"/peer.dng.tiff "$WORK"/p24-* "$WORK"/p64-*
}

command_of() {  # tool input output
  case "$1" in
    ordalith) echo "$ORDALITH -convert $2 -crop 100,100,4800,4800 -width 4320 -sharpen 10 -format TIF -to $3" ;;
    vips) echo "$WORK/vips-bench $2 $3" ;;
    magick) echo "convert $2 -shave 100x100 -filter Triangle -resize 4320x -define convolve:scale=0.1111111 -morphology Convolve 3x3:-1,-1,-1,-1,17,-1,-1,-1,-1 $3" ;;
  esac
}
median() { sort -g | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), runs: $RUNS, medians"
bound=$(( (2 * 5000 * 5000 * 3 + 32 * 1048576) / 1048576 ))
for input in tiled stripped; do
  tools=(ordalith vips magick)
  declare -A wall=() cpu=() peak=()
  for _ in $(seq "$RUNS"); do
    for tool in "${tools[@]}"; do
      clear_outputs
      read -r w u s m < <(/usr/bin/time -f "%e %U %S %M" $(command_of "$tool" "$WORK/$input.tif" "$WORK/out-$tool.tif") \
                            2>&1 >/dev/null | tail -1)
      wall[$tool]+="$w "; cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "; peak[$tool]+="$m "
    done
  done
  echo "== $input input"
  printf '%-9s %8s %8s %10s\n' tool "wall s" "cpu s" "peak MiB"
  declare -A mw=()
  for tool in "${tools[@]}"; do
    mw[$tool]=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
    c=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
    p=$(echo "${peak[$tool]}" | tr ' ' '\n' | grep . | median)
    printf '%-9s %8.2f %8.2f %10d\n' "$tool" "${mw[$tool]}" "$c" $((p / 1024))
    [[ $tool == ordalith ]] && ordalith_peak=$((p / 1024))
  done
  echo "wall ordalith / libvips: $(ratio "${mw[ordalith]}" "${mw[vips]}") (goal at most 1.2)," \
       "ordalith / ImageMagick: $(ratio "${mw[ordalith]}" "${mw[magick]}")"
  echo "peak ordalith: $ordalith_peak MiB (goal at most $bound MiB: two decoded images and 32 MiB)"
  unset wall cpu peak mw
done
# The JPEG job: the width asked for is at most half the source, so both decode reduced.
declare -A wall=() cpu=() peak=()
for _ in $(seq "$RUNS"); do
  for tool in ordalith vipsthumbnail; do
    if [[ $tool == ordalith ]]; then
      run=("$ORDALITH" -convert "$WORK/large.jpg" -width 1600 -to "$WORK/small-ordalith.jpg")
    else
      run=(vipsthumbnail "$WORK/large.jpg" --size 1600 -o "$WORK/small-vips.jpg")
    fi
    clear_outputs
    read -r w u s m < <(/usr/bin/time -f "%e %U %S %M" "${run[@]}" 2>&1 >/dev/null | tail -1)
    wall[$tool]+="$w "; cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "; peak[$tool]+="$m "
  done
done
echo "== 6250 x 6250 JPEG to 1600 wide JPEG"
printf '%-13s %8s %8s %10s\n' tool "wall s" "cpu s" "peak MiB"
declare -A mw=()
for tool in ordalith vipsthumbnail; do
  mw[$tool]=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
  c=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
  p=$(echo "${peak[$tool]}" | tr ' ' '\n' | grep . | median)
  printf '%-13s %8.2f %8.2f %10d\n' "$tool" "${mw[$tool]}" "$c" $((p / 1024))
done
echo "wall ordalith / vipsthumbnail: $(ratio "${mw[ordalith]}" "${mw[vipsthumbnail]}") (goal at most 1.5)"
unset wall cpu peak mw

# The user's road beside its peer's, both as processes in turn, RUNS times: the medians
# of wall and CPU seconds and peak memory, and the wall ratio against its goal.
# Usage: pair <title> <goal> <ordalith command> <peer name> <peer command>
pair() {
  local title="$1" goal="$2" ours="$3" peer="$4" theirs="$5"
  declare -A wall=() cpu=() peak=()
  for _ in $(seq "$RUNS"); do
    for tool in ordalith "$peer"; do
      local run="$ours"
      [[ $tool == ordalith ]] || run="$theirs"
      clear_outputs
      read -r w u s m < <(/usr/bin/time -f "%e %U %S %M" $run 2>&1 >/dev/null | tail -1)
      wall[$tool]+="$w "; cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "; peak[$tool]+="$m "
    done
  done
  echo "== $title"
  printf '%-15s %8s %8s %10s\n' tool "wall s" "cpu s" "peak MiB"
  declare -A mw=()
  for tool in ordalith "$peer"; do
    mw[$tool]=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
    c=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
    p=$(echo "${peak[$tool]}" | tr ' ' '\n' | grep . | median)
    printf '%-15s %8.2f %8.2f %10d\n' "$tool" "${mw[$tool]}" "$c" $((p / 1024))
    if [[ $tool == ordalith ]]; then pair_peak_ordalith=$p; else pair_peak_peer=$p; fi
  done
  echo "wall ordalith / $peer: $(ratio "${mw[ordalith]}" "${mw[$peer]}") (goal at most $goal)"
}

# A TIFF written again with no step: the picture goes from the reader to the writer in
# its own sample layout.
pair "5000 x 5000 RGB TIFF to TIFF, no steps" 1.0 \
  "$ORDALITH -convert $WORK/stripped.tif -format TIF -to $WORK/copy-ordalith.tif" \
  "vips copy" "vips copy $WORK/stripped.tif $WORK/copy-vips.tif"
# 16-bit pictures of 6,000 x 4,000 in strips of 128 rows, uncompressed: RGB written again
# and turned a quarter beside `vips copy` and `vips rot`, CMYK written again beside `vips
# copy`; each peak against the file's pixels (one copy).
for band in 1 2 3 4; do vips gaussnoise "$WORK/w$band.v" 6000 4000 --mean $((20000 + 8000 * band)) --sigma 9000; done
vips bandjoin "$WORK/w1.v $WORK/w2.v $WORK/w3.v" "$WORK/w.v"
vips cast "$WORK/w.v" "$WORK/w16.v" ushort
vips copy "$WORK/w16.v" "$WORK/wi.v" --interpretation rgb16
vips tiffsave "$WORK/wi.v" "$WORK/rgb16.tif"
vips bandjoin "$WORK/w1.v $WORK/w2.v $WORK/w3.v $WORK/w4.v" "$WORK/w.v"
vips cast "$WORK/w.v" "$WORK/w16.v" ushort
vips copy "$WORK/w16.v" "$WORK/wi.v" --interpretation cmyk
vips tiffsave "$WORK/wi.v" "$WORK/cmyk16.tif"
rm -f "$WORK"/*.v
pair "6000 x 4000 16-bit RGB TIFF to TIFF" 1.0 \
  "$ORDALITH -convert $WORK/rgb16.tif -format TIF -to $WORK/copy-ordalith.tif" \
  "vips copy" "vips copy $WORK/rgb16.tif $WORK/copy-vips.tif"
echo "peak ordalith / the picture's 137 MiB: $(ratio "$pair_peak_ordalith" $((6000 * 4000 * 6 / 1024))) (goal at most 1.5: its bitmap holds four samples)"
pair "6000 x 4000 16-bit RGB TIFF turned 90, TIFF out" 1.0 \
  "$ORDALITH -convert $WORK/rgb16.tif -rotate 90 -format TIF -to $WORK/copy-ordalith.tif" \
  "vips rot" "vips rot $WORK/rgb16.tif $WORK/copy-vips.tif d90"
echo "peak ordalith / the picture's 137 MiB: $(ratio "$pair_peak_ordalith" $((6000 * 4000 * 6 / 1024))) (the turned bitmap beside the read one: 2.8)"
pair "6000 x 4000 16-bit CMYK TIFF to TIFF" 1.0 \
  "$ORDALITH -convert $WORK/cmyk16.tif -format TIF -to $WORK/copy-ordalith.tif" \
  "vips copy" "vips copy $WORK/cmyk16.tif $WORK/copy-vips.tif"
echo "peak ordalith / the picture's 183 MiB: $(ratio "$pair_peak_ordalith" $((6000 * 4000 * 8 / 1024))) (the plates and the RGB bitmap: 2.1)"
rm -f "$WORK/rgb16.tif" "$WORK/cmyk16.tif"
# A 24-megapixel DNG (a 12-bit RGGB mosaic) developed at 16 bits and written as TIFF,
# beside the raw engine's own tool with the same options.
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
pair "6000 x 4000 DNG developed to 16-bit TIFF" 1.2 \
  "$ORDALITH -convert $WORK/cam.dng -format TIF -to $WORK/cam-ordalith.tif" \
  "dcraw_emu" "dcraw_emu -6 -T $WORK/peer.dng"
# The conversions whose pictures the save reads without a copy: a 6,000 x 4,000 photo-like
# JPEG to TIFF beside djpeg (its peak against one 4-byte-a-pixel picture, goal 1.3), the
# same pixels as a lossy WebP to TIFF beside `dwebp -ppm`, and an 8,000 x 8,000 JPEG
# halved (JPEG out) beside `vips resize` (the peak ratio, goal at most 2.0).
bash bench/photo_like.sh 6000 4000 "$WORK/p24.v"
vips jpegsave "$WORK/p24.v" "$WORK/p24.jpg" --Q 90
vips webpsave "$WORK/p24.v" "$WORK/p24.webp" --Q 80
bash bench/photo_like.sh 8000 8000 "$WORK/p64.v"
vips jpegsave "$WORK/p64.v" "$WORK/p64.jpg" --Q 90
rm -f "$WORK"/*.v
pair "6000 x 4000 JPEG to TIFF" 1.2 \
  "$ORDALITH -convert $WORK/p24.jpg -format TIF -to $WORK/p24-ordalith.tif" \
  "djpeg" "djpeg -outfile $WORK/p24-djpeg.ppm $WORK/p24.jpg"
echo "peak ordalith / one 6000 x 4000 picture of 4 bytes a pixel: $(ratio "$pair_peak_ordalith" $((6000 * 4000 * 4 / 1024))) (goal at most 1.3)"
rm -f "$WORK"/p24-*
# The same JPEG into the writers that put their file together in memory (SGI, Sun
# raster, XWD): the peak against the picture and the file written, beside ImageMagick's.
for ext in sgi ras xwd; do
  # The size of the file written, from a run of its own (each timed run clears the last).
  "$ORDALITH" -convert "$WORK/p24.jpg" -to "$WORK/size.$ext" >/dev/null 2>&1
  written=$(stat -c %s "$WORK/size.$ext")
  rm -f "$WORK/size.$ext"
  pair "6000 x 4000 JPEG to ${ext^^}" 1.0 \
    "$ORDALITH -convert $WORK/p24.jpg -to $WORK/p24-ordalith.$ext" \
    "magick" "convert $WORK/p24.jpg $WORK/p24-magick.$ext"
  echo "peak ordalith / (one 4-byte-a-pixel picture and the file written): $(ratio "$pair_peak_ordalith" \
       $(((6000 * 4000 * 4 + written) / 1024))), ordalith / ImageMagick: $(ratio "$pair_peak_ordalith" "$pair_peak_peer")"
  rm -f "$WORK"/p24-*
done
pair "6000 x 4000 WebP to TIFF" 1.0 \
  "$ORDALITH -convert $WORK/p24.webp -format TIF -to $WORK/p24-ordalith.tif" \
  "dwebp" "dwebp -ppm $WORK/p24.webp -o $WORK/p24-dwebp.ppm"
rm -f "$WORK"/p24-*
pair "8000 x 8000 JPEG halved, JPEG out" 1.0 \
  "$ORDALITH -convert $WORK/p64.jpg -width 4000 -format JPG -to $WORK/p64-ordalith.jpg" \
  "vips resize" "vips resize $WORK/p64.jpg $WORK/p64-vips.jpg 0.5"
echo "peak ordalith / vips resize: $(ratio "$pair_peak_ordalith" "$pair_peak_peer") (goal at most 2.0)"
rm -f "$WORK"/p24* "$WORK"/p64*
# A camera-shaped 64-megapixel JPEG (9,238 x 6,928) halved by its width: the reduced
# decode follows the side asked for, so the short side's half below the width asked
# does not keep the decode whole.
bash bench/photo_like.sh 9238 6928 "$WORK/cam.v"
vips jpegsave "$WORK/cam.v" "$WORK/cam.jpg" --Q 90
rm -f "$WORK"/*.v
pair "9238 x 6928 JPEG halved by its width, JPEG out" 1.0 \
  "$ORDALITH -convert $WORK/cam.jpg -width 4619 -format JPG -to $WORK/p64-ordalith.jpg" \
  "vips resize" "vips resize $WORK/cam.jpg $WORK/p64-vips.jpg 0.5"
echo "peak ordalith / vips resize: $(ratio "$pair_peak_ordalith" "$pair_peak_peer") (goal at most 2.0)"
rm -f "$WORK"/p64* "$WORK/cam.jpg"
# A 40-frame GIF of 1,280 x 960 written as PNG: the conversion writes the first frame,
# and composes no other (ImageMagick reads the first frame alone, film.gif[0]). The peak
# against one 4-byte-a-pixel picture.
/usr/bin/python3 - "$WORK/film.gif" <<'PY'
import sys
import numpy as np
from PIL import Image
W, H = 1280, 960
y, x = np.mgrid[0:H, 0:W]
frames = []
for i in range(40):
    a = ((x + i * 7) // 16 * 37 + (y // 16) * 11 + i * 3) % 256
    frames.append(Image.fromarray(np.dstack([a, (a * 3) % 256, 255 - a]).astype(np.uint8), 'RGB').quantize(256))
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=50, loop=0)
PY
pair "40-frame 1280 x 960 GIF to PNG (its first frame)" 1.0 \
  "$ORDALITH -convert $WORK/film.gif -format PNG -to $WORK/p64-ordalith.png" \
  "magick" "convert $WORK/film.gif[0] $WORK/p64-magick.png"
echo "peak ordalith / ImageMagick: $(ratio "$pair_peak_ordalith" "$pair_peak_peer")"
rm -f "$WORK"/p64* "$WORK/film.gif"
# JPEG 2000 decoding: the tiled picture coded reversibly and at 20:1, each written as TIFF,
# beside Grok's own tool.
opj_compress -i "$WORK/stripped.tif" -o "$WORK/lossless.jp2" >/dev/null
opj_compress -i "$WORK/stripped.tif" -o "$WORK/lossy.jp2" -r 20 >/dev/null
for kind in lossless lossy; do
  pair "5000 x 5000 $kind JPEG 2000 to TIFF" 1.0 \
    "$ORDALITH -convert $WORK/$kind.jp2 -format TIF -to $WORK/$kind-ordalith.tif" \
    "grk_decompress" "grk_decompress -i $WORK/$kind.jp2 -o $WORK/$kind-grok.tif"
done

# The job's peak memory beside libvips' as the picture grows: n x n tiled TIFFs (1,000,
# 5,000 and 10,000), 100 pixels cropped from each edge, shrunk to 90 %, sharpened, in
# turn, RUNS times; the medians of wall seconds and peak memory and the peak ratio.
for n in 1000 5000 10000; do
  for band in 1 2 3; do vips gaussnoise "$WORK/g$band.v" "$n" "$n" --mean $((70 + 40 * band)) --sigma 45; done
  vips bandjoin "$WORK/g1.v $WORK/g2.v $WORK/g3.v" "$WORK/gjoined.v"
  vips cast "$WORK/gjoined.v" "$WORK/grgb.v" uchar
  vips copy "$WORK/grgb.v" "$WORK/gsrgb.v" --interpretation srgb
  vips tiffsave "$WORK/gsrgb.v" "$WORK/grown.tif" --tile --tile-width 128 --tile-height 128
  rm -f "$WORK"/*.v
  side=$((n - 200))
  pair "$n x $n tiled TIFF, the job (crop, 90 %, sharpen) to TIFF" 1.0 \
    "$ORDALITH -convert $WORK/grown.tif -crop 100,100,$side,$side -width $((side * 9 / 10)) -sharpen 10 -format TIF -to $WORK/out-ordalith.tif" \
    "vips-bench" "$WORK/vips-bench $WORK/grown.tif $WORK/out-vips.tif"
  echo "peak ordalith / vips-bench: $(ratio "$pair_peak_ordalith" "$pair_peak_peer") (goal at most 2.0)"
  rm -f "$WORK/grown.tif"
done

# The start-up: one process converting a 64 x 64 PNG to JPEG beside ImageMagick's convert,
# in turn, STARTUP_RUNS times (30 by default) after a warm-up; bash's clock gives
# milliseconds (GNU time's centiseconds are too coarse here).
STARTUP_RUNS="${STARTUP_RUNS:-30}"
declare -A wall=() cpu=()
startup_run() {  # tool
  if [[ $1 == ordalith ]]; then
    "$ORDALITH" -convert "$WORK/small.png" -to "$WORK/small-ordalith.jpg"
  else
    convert "$WORK/small.png" "$WORK/small-magick.jpg"
  fi
}
for tool in ordalith magick; do startup_run "$tool" >/dev/null 2>&1; done
TIMEFORMAT='%3R %3U %3S'
for _ in $(seq "$STARTUP_RUNS"); do
  for tool in ordalith magick; do
    clear_outputs
    read -r w u s < <({ time startup_run "$tool" >/dev/null 2>&1; } 2>&1)
    wall[$tool]+="$w "; cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "
  done
done
echo "== 64 x 64 PNG to JPEG (the start of one process), $STARTUP_RUNS runs in turn, medians"
printf '%-9s %8s %8s\n' tool "wall ms" "cpu ms"
declare -A mw=() mc=()
for tool in ordalith magick; do
  mw[$tool]=$(echo "${wall[$tool]}" | tr ' ' '\n' | grep . | median)
  mc[$tool]=$(echo "${cpu[$tool]}" | tr ' ' '\n' | grep . | median)
  printf '%-9s %8.1f %8.1f\n' "$tool" "$(awk -v v="${mw[$tool]}" 'BEGIN {print v * 1000}')" \
         "$(awk -v v="${mc[$tool]}" 'BEGIN {print v * 1000}')"
done
echo "cpu ordalith / ImageMagick: $(ratio "${mc[ordalith]}" "${mc[magick]}") (goal at most 1.2)," \
     "wall ordalith: $(awk -v v="${mw[ordalith]}" 'BEGIN {printf "%.1f", v * 1000}') ms (goal at most 15)"
