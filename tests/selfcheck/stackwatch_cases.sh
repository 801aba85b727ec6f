#!/usr/bin/env bash
# The stacking watcher on the display the tests share, in three cases:
#   above WATCH REPORT: a second watch stands for the run; the user's windows it maps (an ordinary
#     window, listed for taskbars, and an unmanaged one) come above the first watch's, which
#     reports both windows above its own and the one listed.
#   flash WATCH REPORT: the run maps a window at the bottom of the stack, raises it and lowers it
#     again at once: the watch sees it above the user's windows all the same.
#   other-copy WATCH REPORT: while the run (a watch that only waits) goes on, another copy of the
#     same program, started outside the run, maps its window above the user's: that window is not
#     the run's, and the watch reports no breach and no run window.
#   cover WATCH REPORT: the run maps a window at the bottom of the stack, under the user's windows
#     but over the painted root: the watch sees the screen changed under the run's window.
set -uo pipefail
case=${1:-}
watch=${2:-}
report=${3:-}
if [ -z "$case" ] || [ ! -x "$watch" ] || [ -z "$report" ]; then
  echo "usage: stackwatch_cases.sh above|flash|other-copy|cover WATCH REPORT" >&2
  exit 2
fi
mkdir -p "$(dirname "$report")"
rm -f "$report" "$report".*

case "$case" in
  above)
    # The inner watch's windows belong to the outer's run; they stay until the outer has reported
    # the three breaches.
    "$watch" "$report" -- "$watch" "$report.inner" -- "$watch" --wait-for "$report" \
      "\"the user's window\" [] is shown above" "\"the user's panel\" [] is shown above" "listed " || exit 1
    grep -q '^above .* framed "the user.s window" \[\] is shown above ' "$report" \
      && grep -q '^above .* override-redirect "the user.s panel" \[\] is shown above ' "$report" \
      && grep -q '^listed ' "$report" && grep -q '^seen 2 run windows (1 managed, 1 unmanaged)' "$report" \
      || { cat "$report"; exit 1; }
    ;;
  flash)
    "$watch" "$report" -- "$watch" --flash "$report" || { cat "$report"; exit 1; }
    grep -q '^above .*"a flash of the run".* (events)$' "$report" \
      && grep -q '^seen 1 run windows (0 managed, 1 unmanaged), [1-9]' "$report" || { cat "$report"; exit 1; }
    ;;
  other-copy)
    # The run waits until the other copy has finished; the file it waits on exists from the start.
    : >"$report.other"
    "$watch" "$report" -- "$watch" --wait-for "$report.other" seen &
    run=$!
    # The watch opens its report once the user's window is in and the root is watched.
    for _ in $(seq 1 400); do
      [ -e "$report" ] && break
      kill -0 "$run" 2>/dev/null || break
      sleep 0.05
    done
    if [ ! -e "$report" ]; then
      echo "the watch did not start"
      wait "$run"
      exit 1
    fi
    "$watch" "$report.other" -- true || { echo "the other copy failed"; kill "$run"; exit 1; }
    wait "$run" || { echo "the watch failed"; cat "$report"; exit 1; }
    if grep -q '^above \|^listed ' "$report" || ! grep -q '^seen 0 run windows (0 managed, 0 unmanaged), 0 breaches' "$report"; then
      echo "the other copy's window was taken for the run's:"
      cat "$report"
      exit 1
    fi
    ;;
  cover)
    "$watch" "$report" -- "$watch" --cover "$report" || { cat "$report"; exit 1; }
    grep -q '^root [1-9][0-9]* pixels of the screen changed in .* under 0x[0-9a-f]* 800x600+0+0 override-redirect "a run.s window drawn on the screen"' "$report" \
      && ! grep -q '^above ' "$report" || { cat "$report"; exit 1; }
    ;;
  *)
    echo "unknown case $case" >&2
    exit 2
    ;;
esac
