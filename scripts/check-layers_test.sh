#!/usr/bin/env bash
# Runs scripts/check-layers.sh on small trees made here: each case changes one thing of a
# sound two-library tree and names whether the check must pass and what it must print.
set -euo pipefail
check="$(cd "$(dirname "$0")" && pwd)/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Low is listed before High; High includes and links Low.
make_tree() {
  local root="$1"
  rm -rf "$root" && mkdir -p "$root/cmake" "$root/Low" "$root/High" "$root/tests"
  printf '# lowest first\nod_Low\n\n# above it\nod_High\n' >"$root/cmake/layers.txt"
  echo 'od_module(od_Low)' >"$root/Low/CMakeLists.txt"
  printf 'od_module(od_High DEPS od_Low\n          TEST_LIBS od_Other)\n' >"$root/High/CMakeLists.txt"
  printf '#pragma once\n' >"$root/Low/Low.h"
  printf '#include "Low/Low.h"\n' >"$root/Low/Low.cpp"
  printf '#pragma once\n#include "Low/Low.h"\n' >"$root/High/High.h"
  printf '#include "High.h"\n' >"$root/High/High.cpp"
}

# name | expected status | text the output must hold | change made to the tree
cases=(
  'sound tree|0|no include or link points up|:'
  'upward include|1|Low/Low.cpp:2: includes "High/High.h": od_Low reaches up to od_High|printf "#include \"High/High.h\"\n" >>Low/Low.cpp'
  'upward include beside the file|1|Low/Low.h:2|cp High/High.h Low/High.h && printf "#include \"../High/High.h\"\n" >>Low/Low.h'
  'upward include in a test support header|1|Low/LowTestSupport.h:1|printf "#include \"High/High.h\"\n" >Low/LowTestSupport.h'
  'test program may include anything|0|no include or link points up|printf "#include \"High/High.h\"\n" >Low/Low_test.cpp'
  'helpers under tests/ may include anything|0|no include or link points up|printf "#include \"High/High.h\"\n" >tests/Helper.h'
  'upward link|1|Low/CMakeLists.txt: od_Low links od_High|echo "od_module(od_Low DEPS od_High)" >Low/CMakeLists.txt'
  'upward extra link|1|od_Low links od_High|echo "target_link_libraries(od_Low PUBLIC od_High)" >>Low/CMakeLists.txt'
  'library missing from the list|1|od_Extra (a library of the tree) is not in the list|mkdir Extra && echo "od_module(od_Extra)" >Extra/CMakeLists.txt'
  'listed library without a folder|1|od_Gone is listed but no folder builds it|echo od_Gone >>cmake/layers.txt'
  'library listed twice|1|od_Low is listed twice|echo od_Low >>cmake/layers.txt'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected text change <<<"$entry"
  tree="$work/tree"
  make_tree "$tree"
  (cd "$tree" && eval "$change")
  status=0
  output="$(bash "$check" "$tree" 2>&1)" || status=$?
  if [[ "$status" != "$expected" || "$output" != *"$text"* ]]; then
    echo "FAILED: $name: status $status (expected $expected), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
done
if ((failures)); then
  echo "check-layers_test: $failures of ${#cases[@]} cases failed"
  exit 1
fi
echo "check-layers_test: ${#cases[@]} cases passed"
