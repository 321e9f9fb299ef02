#!/usr/bin/env bash
# Runs one test program of the sanitizer build (the program and its arguments follow).
# The leak checker of Debian's GCC 12 runtime can crash in its own scan of the threads at
# exit ("Tracer caught signal 11") when it walks the thread-local blocks of libraries
# loaded at run time (it reads a dynamic TLS block at a bogus address such as 0x1112);
# that run says nothing about the code under test, and its leak check never ran. The
# program is run again once as it was (a crash that came from timing on a loaded machine
# goes), and if the scan crashes again, a third time with the thread-local blocks left
# out of the scan (use_tls=0): the leak check still runs over everything else, and a
# leak it reports fails the test, except the blocks only thread-local storage holds
# (lsan-tls-off.supp), which that scan cannot see held. Every other failure stands.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  if [[ $attempt -eq 3 ]]; then
    export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}use_tls=0:suppressions=$(dirname "$0")/lsan-tls-off.supp"
  fi
  "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  if [[ $rc -eq 0 || $attempt -eq 3 ]] || ! grep -q "^Tracer caught signal" "$out" ||
     ! grep -q "LeakSanitizer has encountered a fatal error" "$out" || grep -q "^\[  FAILED  \]" "$out"; then
    exit "$rc"
  fi
  echo "== the leak checker's own thread scan crashed; the program runs again"
done
