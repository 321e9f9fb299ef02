#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while.
#   scripts/fuzz.sh                  builds all targets and lists them
#   scripts/fuzz.sh <target> [args]  runs one, e.g. scripts/fuzz.sh fuzz_text_readers -max_total_time=60
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
if [[ $# -eq 0 ]]; then
  ls build/fuzz/fuzz/ | grep '^fuzz_' || true
  exit 0
fi
target="$1"; shift
exec "build/fuzz/fuzz/$target" "$@"
