#!/usr/bin/env bash
# scripts/case-digests: each case's digest is that of the program's output,
# in the order of `sort -k2`; a command that fails on any case makes the
# script fail and name that case.
# Usage: case_digests_test.sh CASE_DIGESTS BINARY
set -uo pipefail
case_digests=$1 binary=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expected=$(for args in "36 12 1" "80 24 2" "300 200 42"; do
  echo "$("$binary" $args | sha256sum | cut -d' ' -f1) $args"
done | sort -k2)
got=$(printf '%s\n' "80 24 2" "300 200 42" "36 12 1" | "$case_digests" "$binary") ||
  fail "case-digests failed on three good cases"
[[ $got == "$expected" ]] || fail "digests differ from the program's outputs:"$'\n'"$got"$'\n'"$expected"

# A command that fails on every case, and the program on a bad case (its
# usage line and a non-zero status) among good ones.
for command in false "$binary"; do
  if err=$(printf '%s\n' "80 24 2" "35 12 1" | "$case_digests" "$command" 2>&1 >/dev/null); then
    fail "case-digests $command exited 0 although a case failed"
  fi
  [[ $err == *"$command 35 12 1 exited with status"* ]] || fail "no message naming the failed case: $err"
done
((failures == 0))
