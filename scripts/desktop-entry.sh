# The desktop entry scripts/run writes for a build (source this), so that "Open With" in the file
# manager offers it: build_entry_write ROOT BUILD writes quillet.desktop and its icon into the
# user's data folder, unless the copy installed from the settings ("Install for this user") owns
# the entry: that one and its icon stay as they are, and the application menu keeps starting the
# installed copy.
build_entry_write() {
  local root=$1 build=$2
  local data=${XDG_DATA_HOME:-$HOME/.local/share}
  local entry=$data/applications/quillet.desktop
  if [ -f "$entry" ] && grep -q '^X-Quillet-Installed=true' "$entry"; then
    echo "run: the installed copy's desktop entry is kept ($entry)"
    return 0
  fi
  mkdir -p "$data/applications" "$data/icons/hicolor/256x256/apps"
  sed "s|^Exec=quillet |Exec=\"$build/src/quillet\" |" "$root/resources/quillet.desktop" >"$entry.tmp"
  mv "$entry.tmp" "$entry"
  cp "$root/resources/MeltIcons/melt-0.png" "$data/icons/hicolor/256x256/apps/quillet.png"
}
