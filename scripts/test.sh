#!/usr/bin/env bash
# Builds the test suite and runs it under CTest.
#   scripts/test.sh            both builds users and CI rely on: AddressSanitizer + UBSan,
#                              then the optimised build that scripts/run.sh ships
#   scripts/test.sh asan       only the sanitizer build (likewise: release, dev)
#   scripts/test.sh asan -L Backend/Utils     extra arguments go to ctest
#   OD_JOBS=4 scripts/test.sh                 limits the parallel compile jobs
# Each phase prints the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh

presets=(asan release)
if [[ $# -gt 0 && "$1" != -* ]]; then
  presets=("$1")
  shift
fi

configure() { cmake --preset "$1" >/dev/null; }

phase() {
  local name="$1"; shift
  local start=$SECONDS
  "$@"
  echo "== ${name}: $((SECONDS - start)) s"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

phase "install dependencies" bash scripts/install-deps.sh
status=0
for preset in "${presets[@]}"; do
  phase "configure ${preset}" configure "$preset"
  phase "build ${preset}" cmake --build --preset "$preset" ${OD_JOBS:+-j "$OD_JOBS"}
  # One build's failures do not hide the other's: every preset runs, the status is kept.
  if ! phase "test ${preset}" ctest --preset "$preset" -j "$(nproc)" --no-label-summary "$@"; then
    status=1
  fi
done
command -v ccache >/dev/null && ccache -s | grep -E "^(Cacheable|  Hits|  Misses|Hits|Misses)" || true
exit $status
