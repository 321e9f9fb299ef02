#!/usr/bin/env bash
# Builds the test suite and runs it under CTest.
#   scripts/test.sh            both builds users and CI rely on: AddressSanitizer + UBSan,
#                              then the optimised build that scripts/run.sh ships; then
#                              clang compiles and links the fuzz targets (fuzz-compile)
#   scripts/test.sh asan       only the sanitizer build (likewise: release, dev)
#   scripts/test.sh asan -L Backend/Utils     extra arguments go to ctest
#   OD_JOBS=4 scripts/test.sh                 limits the parallel compile jobs
# The library layers are checked first (scripts/check-layers.sh). Each phase prints the
# wall and processor time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh

presets=(asan release fuzz-compile)
if [[ $# -gt 0 && "$1" != -* ]]; then
  presets=("$1")
  shift
fi

configure() { cmake --preset "$1" >/dev/null; }

# The processor time (user + system, in hundredths of a second) of the processes this
# shell has waited for so far: fields 16 and 17 of its /proc stat line, in clock ticks.
children_cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ printf "%.0f", ($16 + $17) * 100 / tick }' "/proc/$$/stat"
}

# Runs one step and prints its wall and processor time; its status is the step's own.
# (Called in an `if`, where bash ignores `set -e`, so the status must be passed on
# explicitly.)
phase() {
  local name="$1"; shift
  local start=$SECONDS cpu rc=0
  cpu=$(children_cpu)
  "$@" || rc=$?
  echo "== ${name}: $((SECONDS - start)) s, processor $(( ($(children_cpu) - cpu) / 100 )) s"
  return $rc
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

phase "install dependencies" bash scripts/install-deps.sh
status=0
# No library includes or links one above it in cmake/layers.txt; a failure is reported
# and the builds still run, so that one run shows every fault.
if ! phase "check layers" bash scripts/check-layers.sh; then
  status=1
fi
for preset in "${presets[@]}"; do
  phase "configure ${preset}" configure "$preset"
  # A build that fails is reported, and the next preset still builds and tests.
  if ! phase "build ${preset}" cmake --build --preset "$preset" ${OD_JOBS:+-j "$OD_JOBS"}; then
    echo "== build ${preset} FAILED"
    status=1
    continue
  fi
  # GCC builds the two test builds; clang's compile of the fuzz targets and the libraries
  # they link (warnings as errors) fails on code only clang refuses. It has no tests.
  if [[ "$preset" == fuzz-compile ]]; then
    continue
  fi
  # One build's failures do not hide the other's: every preset runs, the status is kept.
  # Every test process leaves a GoogleTest report, so that skips can be checked after.
  reports="$PWD/build/${preset}/test-reports"
  rm -rf "$reports" && mkdir -p "$reports"
  if ! OD_TEST_REPORTS="$reports" GTEST_OUTPUT="xml:${reports}/" phase "test ${preset}" ctest --preset "$preset" -j "$(nproc)" --no-label-summary "$@"; then
    status=1
  fi
  # A test whose tool is missing fails under CI rather than skipping; any other skip than a
  # file-system capability would hide a check, so it fails the run too.
  if [[ -n "${CI:-}" ]] && ! python3 scripts/check-skips.py "$reports"; then
    status=1
  fi
  # Under CI one build tree at a time: a sanitizer tree and an optimised one together
  # take some 20 GB, and a full disk fails the next build for no fault of the code.
  if [[ -n "${CI:-}" && "$preset" != "${presets[-1]}" ]]; then
    rm -rf "build/${preset}"
  fi
done
command -v ccache >/dev/null && ccache -s | grep -E "^(Cacheable|  Hits|  Misses|Hits|Misses)" || true
exit $status
