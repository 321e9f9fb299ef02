#!/usr/bin/env bash
# The README's two set-up commands are the ones the project runs: the first indented
# command block under "Set-up" holds `bash scripts/run.sh` and `bash scripts/test.sh`,
# .ci/run runs that test command, and both scripts install what is missing first.
#   scripts/check-readme.sh [repository root]
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
status=0
fail() { echo "check-readme: $*"; status=1; }

block=$(awk '/^## Set-up/ {inside=1; next} inside && /^## / {exit} inside && /^    [^ ]/ {print; seen=1; next} inside && seen && !/^    / {exit}' "$root/README.md")
for command in "bash scripts/run.sh" "bash scripts/test.sh"; do
  grep -qE "^    ${command}( |$)" <<<"$block" || fail "the README's set-up block lacks \"$command\""
  script=${command#bash }
  [[ -f "$root/$script" ]] || fail "$script does not exist"
  grep -q "scripts/install-deps.sh" "$root/$script" || fail "$script does not install what is missing"
done
grep -qE "^bash scripts/test.sh( |$)" "$root/.ci/run" || fail ".ci/run does not run the README's test command"
[[ -f "$root/docs/DEVELOPING.md" ]] || fail "the developer guide the README names is missing"
[[ $status -eq 0 ]] && echo "check-readme: the README's set-up commands are the project's"
exit $status
