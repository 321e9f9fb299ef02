#!/usr/bin/env bash
# Builds ordalith (optimised) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ordalith ordalith-app ordalith-action >/dev/null
# Scripts reach the program over the session bus: the bus starts it on their first call.
services="${XDG_DATA_HOME:-$HOME/.local/share}/dbus-1/services"
mkdir -p "$services"
printf '[D-BUS Service]\nName=com.quenbright.ordalith9\nExec=%s\n' "$PWD/build/release/bin/ordalith" \
  >"$services/com.quenbright.ordalith9.service"
exec build/release/bin/ordalith "$@"
