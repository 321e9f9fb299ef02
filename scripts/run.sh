#!/usr/bin/env bash
# Builds ordalith (optimised) and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ordalith ordalith-app >/dev/null
exec build/release/bin/ordalith "$@"
