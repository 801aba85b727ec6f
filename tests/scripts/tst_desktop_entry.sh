#!/usr/bin/env bash
# The desktop entry scripts/run writes for a build: written where none is, or where an earlier
# build's is; an entry that the installed copy wrote (and its icon) is left as it is.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-entrytest.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data
source "$root/scripts/desktop-entry.sh"
entry=$XDG_DATA_HOME/applications/quillet.desktop
icon=$XDG_DATA_HOME/icons/hicolor/256x256/apps/quillet.png

# No entry yet: the build's own is written, starting this build.
build_entry_write "$root" /some/build >/dev/null
grep -qx 'Exec="/some/build/src/quillet" %F' "$entry" || fail "no Exec line for the build: $(grep Exec "$entry")"
[ -s "$icon" ] || fail "no icon written"

# An earlier build's entry is replaced by this build's.
build_entry_write "$root" /other/build >/dev/null
grep -qx 'Exec="/other/build/src/quillet" %F' "$entry" || fail "an earlier build's entry was not replaced"

# The installed copy's entry and icon stay untouched.
printf '[Desktop Entry]\nType=Application\nName=Quillet\nExec=/home/u/.local/bin/quillet %%F\nIcon=quillet\nX-Quillet-Installed=true\n' >"$entry"
printf 'installed icon' >"$icon"
cp "$entry" "$work/installed.desktop"
said=$(build_entry_write "$root" /some/build)
cmp -s "$entry" "$work/installed.desktop" || fail "the installed copy's entry was rewritten: $(grep Exec "$entry")"
[ "$(cat "$icon")" = "installed icon" ] || fail "the installed copy's icon was replaced"
case "$said" in *kept*) ;; *) fail "nothing said about the kept entry: $said" ;; esac

[ "$fails" -eq 0 ] && echo "PASS: the build's desktop entry leaves the installed one alone"
exit $((fails > 0))
