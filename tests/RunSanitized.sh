#!/usr/bin/env bash
# Runs one test program of the sanitizer build (the program and its arguments follow).
# The leak checker of Debian's GCC 12 runtime can crash in its own scan of the threads at
# exit ("Tracer caught signal 11") when it walks the thread-local blocks of libraries
# loaded at run time (the PDF module and what it brings); that run says nothing about the
# code under test, and its leak check never ran, so the program is run again, twice at
# most (on a loaded machine two crashes in a row were seen once). Every other failure, and
# a third crash, stands.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
  "$@" 2>&1 | tee "$out"
  rc=${PIPESTATUS[0]}
  if [[ $rc -eq 0 || $attempt -eq 3 ]] || ! grep -q "^Tracer caught signal" "$out" ||
     ! grep -q "LeakSanitizer has encountered a fatal error" "$out" || grep -q "^\[  FAILED  \]" "$out"; then
    exit "$rc"
  fi
  echo "== the leak checker's own thread scan crashed; the program runs again"
done
