#!/usr/bin/env bash
# Builds ordalith (optimised) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Every program and helper the code runs comes with it (cmake/Programs.cmake).
cmake --build --preset release --target ordalith-programs >/dev/null
# Scripts reach the program over the session bus: the bus starts it on their first call.
bash scripts/install-dbus-service.sh build/release/bin/ordalith
exec build/release/bin/ordalith "$@"
