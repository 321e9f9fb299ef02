#!/usr/bin/env bash
# Builds the test suite and runs it under CTest.
#   scripts/test.sh            AddressSanitizer + UBSan build (what CI runs)
#   scripts/test.sh dev        plain debug build
#   scripts/test.sh asan -L Backend/Utils     extra arguments go to ctest
#   OD_JOBS=4 scripts/test.sh                 limits the parallel compile jobs
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-asan}"
shift || true
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${OD_JOBS:+-j "$OD_JOBS"}
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --preset "$preset" -j "$(nproc)" --no-label-summary "$@"
