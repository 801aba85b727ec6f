#!/usr/bin/env bash
# The self-check makes the same checks, or names the room missing for them, on every screen: the
# runs of the table (scripts/selfcheck, each writing OUT/checks.txt) list the same check
# sentences in the same order.
#   checks_alike.sh OUT...
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: checks_alike.sh OUT OUT..." >&2
  exit 2
fi
first=$1
if [ ! -s "$first/checks.txt" ]; then
  echo "no checks listed by the run in $first"
  exit 1
fi
failed=0
for out in "${@:2}"; do
  if [ ! -s "$out/checks.txt" ]; then
    echo "no checks listed by the run in $out"
    failed=1
  elif ! cmp -s "$first/checks.txt" "$out/checks.txt"; then
    echo "the run in $out ($(wc -l <"$out/checks.txt") checks) does not list the checks of $first ($(wc -l <"$first/checks.txt")):"
    diff "$first/checks.txt" "$out/checks.txt" | head -n 40
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "$# runs list the same $(wc -l <"$first/checks.txt") checks, made or not"
exit "$failed"
