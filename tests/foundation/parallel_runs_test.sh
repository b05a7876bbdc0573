#!/usr/bin/env bash
# Runs test executables several times at once, as two clones or a developer and CI on one machine
# would, and fails unless every run passes: tests that share scratch files break each other here.
# Arguments: the number of runs at once, then pairs of executable and GoogleTest filter.
set -u
copies="$1"
shift
log="$(mktemp -d "${TMPDIR:-/tmp}/dustup_parallel_XXXXXX")"
trap 'rm -rf "$log"' EXIT
failed=0
while [ $# -ge 2 ]; do
  binary="$1" filter="$2"
  shift 2
  pids=()
  for i in $(seq "$copies"); do
    "$binary" --gtest_filter="$filter" >"$log/run$i.txt" 2>&1 &
    pids+=($!)
  done
  for i in $(seq "$copies"); do
    if ! wait "${pids[$((i - 1))]}"; then
      echo "run $i of $copies at once of $(basename "$binary") --gtest_filter=$filter failed:"
      grep -E '^\[  FAILED  \]|Failure' "$log/run$i.txt" | head -20
      failed=1
    fi
  done
done
exit "$failed"
