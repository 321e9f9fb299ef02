#!/usr/bin/env bash
# A photo-like picture for the benchmarks: softened noise in three 8-bit sRGB bands,
# written by libvips into OUTPUT (its format by its extension, vips options after a
# colon: big.jpg[Q=90]).
# Usage: bench/photo_like.sh WIDTH HEIGHT OUTPUT
set -euo pipefail
width="$1" height="$2" output="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for band in 1 2 3; do
  vips gaussnoise "$scratch/n$band.v" "$width" "$height" --mean $((70 + 40 * band)) --sigma 30
done
vips bandjoin "$scratch/n1.v $scratch/n2.v $scratch/n3.v" "$scratch/joined.v"
vips gaussblur "$scratch/joined.v" "$scratch/soft.v" 1.5
vips cast "$scratch/soft.v" "$scratch/rgb.v" uchar
vips copy "$scratch/rgb.v" "$output" --interpretation srgb
