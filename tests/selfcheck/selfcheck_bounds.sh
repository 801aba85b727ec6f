#!/usr/bin/env bash
# scripts/selfcheck's bounds on a run, over stand-in applications: one that stops writing in a
# stage is stopped once it has been quiet for QUILLET_SELFCHECK_STALL seconds, one that keeps
# writing past QUILLET_SELFCHECK_LIMIT seconds is stopped then, and a slow run that keeps writing
# within both passes; each failure says what the run was waiting on. No stand-in outlives the test.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-selfcheckbounds.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A stand-in for the application: `stage N`, then a pause of S seconds between lines, L lines.
standin() {
  cat >"$work/$1" <<STANDIN
#!/usr/bin/env bash
echo "self-check: stage 7 $1" >&2
for i in \$(seq 1 $3); do echo "ok   line \$i"; sleep $2; done
echo "all checks passed"
STANDIN
  chmod +x "$work/$1"
}
standin quiet 30 2
standin chatty 1 30
standin slow 1 4

run() { # NAME STALL LIMIT -> output in $work/NAME.out, status in $work/NAME.status
  local started=$SECONDS
  QUILLET_APP="$work/$1" QUILLET_SELFCHECK_STALL=$2 QUILLET_SELFCHECK_LIMIT=$3 \
    bash "$root/scripts/selfcheck" offscreen "$work/out-$1" >"$work/$1.out" 2>&1
  echo $? >"$work/$1.status"
  echo $((SECONDS - started)) >"$work/$1.took"
}

run quiet 3 60
grep -q '^stopped: no line for 3 s, waiting on stage 7 quiet$' "$work/quiet.out" || fail "a quiet run: $(cat "$work/quiet.out")"
[ "$(cat "$work/quiet.status")" = 1 ] || fail "a quiet run ended with status $(cat "$work/quiet.status")"
[ "$(cat "$work/quiet.took")" -lt 25 ] || fail "a quiet run was stopped after $(cat "$work/quiet.took") s"

run chatty 10 4
grep -q '^did not finish in 4 s in all, waiting on stage 7 chatty$' "$work/chatty.out" || fail "a long run: $(cat "$work/chatty.out")"
[ "$(cat "$work/chatty.status")" = 1 ] || fail "a long run ended with status $(cat "$work/chatty.status")"

run slow 3 60
grep -q '^self-check (offscreen) passed: 4 checks' "$work/slow.out" || fail "a slow run that kept writing: $(cat "$work/slow.out")"

if pgrep -f "$work/" >/dev/null; then fail "a stand-in still runs"; fi
[ "$fails" -eq 0 ] && echo "all cases passed"
exit "$fails"
