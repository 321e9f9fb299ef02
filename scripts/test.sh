#!/usr/bin/env bash
# Builds the test suite and runs it under CTest.
#   scripts/test.sh            both builds users and CI rely on: AddressSanitizer + UBSan
#                              built with clang (which is also the clang check: its
#                              -Werror compile of every source and of the fuzz targets,
#                              linked into fuzz_regression), then the optimised build
#                              that scripts/run.sh ships, GCC's, also under -Werror; with
#                              the sanitizer build, one fuzz target of the fuzz-compile
#                              preset (the fuzz build's own side of the on-demand modules)
#   scripts/test.sh asan       only the sanitizer build (likewise: release, dev)
#   scripts/test.sh asan -L Backend/Utils     extra arguments go to ctest
#   OD_JOBS=4 scripts/test.sh                 limits the parallel compile jobs
# Each test program is built in every tree, except under CI when the sanitizer tree is
# among the builds: there the sanitizer tree builds and runs every test program, and the
# optimised tree only those whose checks need an optimised build (OD_OPTIMISED_TEST_PROGRAMS
# in CMakeLists.txt) beside the programs and every journey. OD_TEST_SPLIT=1 takes that
# split without CI, OD_TEST_SPLIT=0 builds every test program in every tree under CI too.
# When both test builds ran, scripts/check-ci-tests.py checks that every declared test ran
# in one of them.
# The library layers are checked first (scripts/check-layers.sh). Each phase prints the
# wall and processor time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh

presets=(asan release)
if [[ $# -gt 0 && "$1" != -* ]]; then
  presets=("$1")
  shift
fi

split="${OD_TEST_SPLIT:-}"
if [[ -z "$split" ]]; then
  split=0
  if [[ -n "${CI:-}" && " ${presets[*]} " == *" asan "* ]]; then
    split=1
  fi
fi
# The choice is passed at every configure, so that a tree never keeps an earlier run's.
configure() {
  local programs=all
  case "$1" in
    fuzz*) cmake --preset "$1" >/dev/null; return ;;
    asan*) ;;
    *) [[ "$split" == 1 ]] && programs=optimised ;;
  esac
  cmake --preset "$1" -DOD_TEST_PROGRAMS="$programs" >/dev/null
}

# The processor time (user + system, in hundredths of a second) of the processes the
# shell of process $1 has waited for so far: fields 16 and 17 of its /proc stat line, in
# clock ticks. (The caller passes $BASHPID, which a subshell has of its own and $$ not.)
children_cpu() {
  awk -v tick="$(getconf CLK_TCK)" '{ printf "%.0f", ($16 + $17) * 100 / tick }' "/proc/$1/stat"
}

# Runs one step and prints its wall and processor time; its status is the step's own.
# (Called in an `if`, where bash ignores `set -e`, so the status must be passed on
# explicitly.)
phase() {
  local name="$1"; shift
  local start=$SECONDS cpu rc=0 me=$BASHPID
  cpu=$(children_cpu "$me")
  "$@" || rc=$?
  echo "== ${name}: $((SECONDS - start)) s, processor $(( ($(children_cpu "$me") - cpu) / 100 )) s"
  return $rc
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

phase "install dependencies" bash scripts/install-deps.sh
status=0
# Each test build's declared and registered tests, kept past its tree's removal.
lists="$PWD/build/ci-tests"
rm -rf "$lists"
# No library includes or links one above it in cmake/layers.txt; a failure is reported
# and the builds still run, so that one run shows every fault.
if ! phase "check layers" bash scripts/check-layers.sh; then
  status=1
fi
# The fuzz build links each on-demand module into its front library (the fronts'
# <prefix>_ON_DEMAND=0 side), which no test build compiles: with the sanitizer build,
# one fuzz target, whose libraries hold every front, is built in the fuzz-compile tree
# (clang at -O0 without sanitizers: about a minute on two cores from a cold cache), so
# that a fault there fails the run.
build_fuzz_target() {
  cmake --preset fuzz-compile >/dev/null &&
    cmake --build build/fuzz-compile ${OD_JOBS:+-j "$OD_JOBS"} --target fuzz_gif_frames
}
if [[ " ${presets[*]} " == *" asan "* ]]; then
  if ! phase "build one fuzz target" build_fuzz_target; then
    echo "== build one fuzz target FAILED"
    status=1
  fi
  [[ -n "${CI:-}" ]] && rm -rf build/fuzz-compile
fi
# Configures and builds one preset (extra arguments go before cmake, e.g. nice); a build
# that fails is reported.
build_preset() {
  local preset="$1"; shift
  phase "configure ${preset}" configure "$preset"
  if ! phase "build ${preset}" "$@" cmake --build --preset "$preset" ${OD_JOBS:+-j "$OD_JOBS"}; then
    echo "== build ${preset} FAILED"
    return 1
  fi
}
# Runs one preset's tests (extra arguments go to ctest). Every test process leaves a
# GoogleTest report, so that skips can be checked after.
test_preset() {
  local preset="$1" name="$2"; shift 2
  local reports="$PWD/build/${preset}/test-reports"
  mkdir -p "$reports"
  # A new tree has no record of how long each test took, so CTest would start its tests
  # in the order they were declared, and a long journey met late would run on alone at
  # the end while the other cores wait. The times kept in tests/ctest-costs let it start
  # the longest first; CTest keeps the record up to date from then on.
  local costs="build/${preset}/Testing/Temporary/CTestCostData.txt"
  if [[ ! -f "$costs" && -f "tests/ctest-costs/${preset}.txt" ]]; then
    mkdir -p "$(dirname "$costs")"
    cp "tests/ctest-costs/${preset}.txt" "$costs"
  fi
  # The optimised tree's tests are nearly all journeys, which spend most of their time
  # waiting on their windows, the accessibility bus and their oracles: at one test a core
  # a two-core machine was between a third and two thirds busy through them, at two a
  # core about 85 %. The sanitizer tree's tests keep their cores busy themselves: one a
  # core.
  local jobs
  jobs="$(nproc)"
  [[ "$preset" == release* ]] && jobs=$((2 * jobs))
  local rc=0
  OD_TEST_REPORTS="$reports" GTEST_OUTPUT="xml:${reports}/" phase "$name" ctest --preset "$preset" -j "$jobs" --no-label-summary "$@" || rc=$?
  # The failures' own lines, printed again at the run's end (a tree may be gone by then).
  if [[ "$rc" != 0 ]]; then
    mkdir -p "$lists"
    python3 scripts/failure-tails.py "build/${preset}" >> "${lists}/failures-${preset}.txt" || true
    # Once more, alone on the machine: a journey that failed only beside a busy run passes
    # here and is named as flaky, so that it is mended; one that fails again fails the run.
    local failed
    failed="$( (cut -d: -f2 "build/${preset}/Testing/Temporary/LastTestsFailed.log" | paste -sd' ') 2>/dev/null || true)"
    echo "== ${name}: the failed tests once more, one at a time: ${failed}"
    rc=0
    OD_TEST_REPORTS="$reports" GTEST_OUTPUT="xml:${reports}/" ctest --preset "$preset" --rerun-failed -j 1 \
      --no-label-summary --output-on-failure "$@" || rc=$?
    if [[ "$rc" == 0 ]]; then
      echo "== ${name}: flaky (failed beside the others, passed alone): ${failed}"
    fi
  fi
  return $rc
}
# After a preset's tests: a test whose tool is missing fails under CI rather than
# skipping, and any other skip than a file-system capability would hide a check, so it
# fails the run too; the tree's declared and registered tests are kept for the check below.
finish_preset() {
  local preset="$1" rc=0
  if [[ -n "${CI:-}" ]] && ! python3 scripts/check-skips.py "$PWD/build/${preset}/test-reports"; then
    rc=1
  fi
  mkdir -p "${lists}/${preset}"
  cp "build/${preset}/expected-tests.txt" "${lists}/${preset}/"
  ctest --preset "$preset" --show-only=json-v1 > "${lists}/${preset}/tests.json"
  return $rc
}

# Under CI, with both test trees and the whole suite, the optimised tree is built and
# tested beside the sanitizer tree's tests instead of after them: those tests leave about
# two fifths of a two-core machine idle (waits on the windows and the accessibility bus,
# program starts), which the optimised build, at a lower priority, then its journeys
# take. The journeys that bound a time (label "alone") run after both, on their own.
# OD_CI_OVERLAP=0 runs the trees one after the other.
overlap=0
if [[ -n "${CI:-}" && "$split" == 1 && $# -eq 0 && "${presets[*]}" == "asan release" \
      && "${OD_CI_OVERLAP:-1}" != 0 ]]; then
  overlap=1
fi

if [[ "$overlap" == 1 ]]; then
  rm -rf build/asan/test-reports build/release/test-reports
  asan_built=0
  if build_preset asan; then
    asan_built=1
  else
    status=1
  fi
  side_log="$PWD/build/ci-release.log"
  # The optimised tree's side: 0 when its build and tests passed, 1 a test failed, 2 the
  # build failed.
  (
    set +e
    build_preset release nice -n 10 || exit 2
    test_preset release "test release (beside the sanitizer tree's tests)" -LE '^alone$' || exit 1
    exit 0
  ) > "$side_log" 2>&1 &
  side=$!
  if [[ "$asan_built" == 1 ]]; then
    if ! test_preset asan "test asan"; then
      status=1
    fi
    finish_preset asan || status=1
    # One sanitizer tree is some 20 GB: gone once its tests ran.
    rm -rf build/asan
  fi
  side_status=0
  wait "$side" || side_status=$?
  echo "== the optimised tree's build and tests, run beside the sanitizer tree's:"
  cat "$side_log"
  if [[ "$side_status" == 2 ]]; then
    status=1
  else
    [[ "$side_status" == 0 ]] || status=1
    if ! test_preset release "test release (the timed journeys, alone)" -L '^alone$'; then
      status=1
    fi
    finish_preset release || status=1
  fi
else
  for preset in "${presets[@]}"; do
    # A build that fails is reported, and the next preset still builds and tests.
    if ! build_preset "$preset"; then
      status=1
      continue
    fi
    # A build without tests (fuzz-compile) stops here.
    if [[ "$preset" == fuzz* ]]; then
      continue
    fi
    # One build's failures do not hide the other's: every preset runs, the status is kept.
    rm -rf "build/${preset}/test-reports"
    if ! test_preset "$preset" "test ${preset}" "$@"; then
      status=1
    fi
    finish_preset "$preset" || status=1
    # Under CI one build tree at a time: a sanitizer tree and an optimised one together
    # take some 20 GB, and a full disk fails the next build for no fault of the code.
    if [[ -n "${CI:-}" && "$preset" != "${presets[-1]}" ]]; then
      rm -rf "build/${preset}"
    fi
  done
fi
# Every test program and journey runs in one of the test builds (checked when both ran the
# whole suite): none may fall out of CI through the split between them.
if [[ $# -eq 0 && -d "${lists}/asan" && -d "${lists}/release" ]] \
   && ! python3 scripts/check-ci-tests.py "${lists}/asan" "${lists}/release"; then
  status=1
fi
command -v ccache >/dev/null && ccache -s | grep -E "^(Cacheable|  Hits|  Misses|Hits|Misses)" || true
for failures in "${lists}"/failures-*.txt; do
  [[ -e "$failures" ]] || continue
  tree="${failures##*/failures-}"
  echo "== what the failed tests of the ${tree%.txt} tree printed (their ends):"
  cat "$failures"
done
exit $status
