#!/usr/bin/env bash
# Times the track window over a GPX of 2,000,000 points beside gpsbabel reading the same
# file: the journey gps_track_stream at its measured size, in the optimised build. It
# prints both reads' wall times and peak memory, and fails when the table takes more than
# 1.5 times gpsbabel's time or the program grows by more than twice gpsbabel's peak.
#   scripts/bench-gps-track.sh [points]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build-env.sh
cmake --preset release >/dev/null
cmake --build --preset release -j6 --target ordalith ordalith-app
OD_GPS_TRACK_POINTS="${1:-2000000}" OD_JOURNEY_FULL=1 OD_ORDALITH="$PWD/build/release/bin/ordalith" \
  /usr/bin/python3 tests/journeys/gps_track_stream_journey.py
