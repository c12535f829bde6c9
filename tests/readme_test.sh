#!/usr/bin/env bash
# The README shows outputs as "$ sixmaze W H SEED | cat -v" followed by the
# text in the same fenced block. Checks that each one is what the program
# prints, so the examples stay true when the program changes.
# Usage: readme_test.sh README BINARY
set -uo pipefail
readme=$1 binary=$2

examples=0 failures=0
while IFS= read -r args; do
  examples=$((examples + 1))
  # The lines after the command up to the closing fence.
  shown=$(awk -v command="\$ sixmaze $args | cat -v" '
    $0 == command { inside = 1; next }
    inside && /^```/ { exit }
    inside { print }' "$readme")
  printed=$("$binary" $args | cat -v)
  if [[ "$shown" != "$printed" ]]; then
    failures=$((failures + 1))
    echo "FAIL: README shows other text than 'sixmaze $args | cat -v' prints:" >&2
    diff <(printf '%s\n' "$shown") <(printf '%s\n' "$printed") >&2
  fi
done < <(sed -n 's/^\$ sixmaze \([0-9 -]*\) | cat -v$/\1/p' "$readme")

[[ $examples -gt 0 ]] || { echo "FAIL: no '\$ sixmaze ... | cat -v' example in $readme" >&2; exit 1; }
[[ $failures -eq 0 ]]
