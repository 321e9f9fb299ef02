#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs them; arguments go to each benchmark program,
# for example: scripts/bench.sh --benchmark_filter=Inflate
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench
for b in build/bench/bench/od_bench_*; do
  [[ -x "$b" ]] && "$b" "$@"
done
# The command-line benchmark against libvips and ImageMagick.
bash bench/cli_convert.sh build/bench/bin/ordalith
# WebP and an animated PNG's first frame against dwebp and ImageMagick.
bash bench/webp_apng.sh build/bench/bin/ordalith
