#!/usr/bin/env bash
# Builds ordalith (optimised) and runs it with the given arguments, from the folder the
# user runs this script in: names of files in the arguments are taken from there.
set -euo pipefail
here="$PWD"
cd "$(dirname "$0")/.."
root="$PWD"
source scripts/build-env.sh
bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Every program and helper the code runs comes with it (cmake/Programs.cmake).
cmake --build --preset release --target ordalith-programs >/dev/null
# Scripts reach the program over the session bus: the bus starts it on their first call.
bash scripts/install-dbus-service.sh build/release/bin/ordalith
cd "$here"
exec "$root/build/release/bin/ordalith" "$@"
