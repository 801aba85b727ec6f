# Starts and stops a private Xvfb display with openbox for tests and benchmarks (source this).
# Screen 0 spans two monitors of different sizes (1920x1080 and 1280x1024, side by side): RandR 1.5
# monitors, the first on Xvfb's one output (so its display id is that output's id), the second on
# none (its display id is its name's atom). `xserver_start WxH` starts one monitor of that size.
#
# xserver_start takes the first free display from :90 up, exports DISPLAY and XAUTHORITY for the
# server it started and returns non-zero when it could not start one (it then prints the server's
# own words); callers must then stop rather than run on whatever display they had. Each server
# keeps its key file, its logs and openbox's cache in a folder of its own under $TMPDIR (or /tmp).
# xserver_stop stops only what this shell's xserver_start started, removes those folders, and
# gives the caller its DISPLAY and XAUTHORITY back.
xserver_pids=()
xserver_made_dirs=()
xserver_saved_display=()
xserver_saved_auth=()

# The X server's own lock and socket, which are always under /tmp. A lock whose server is gone
# (one killed with SIGKILL, as ctest kills a test on its timeout, cleans nothing up) holds the
# display no more: it and its socket are removed, and the display is free.
xserver_display_taken() {
  local lock=/tmp/.X$1-lock socket=/tmp/.X11-unix/X$1 pid
  if [ -e "$lock" ] || [ -L "$lock" ]; then
    # Only a regular file is read, and only its first bytes: a FIFO put there would block the
    # read for good, a device or a huge file would never end. Anything else holds the display.
    { [ -f "$lock" ] && ! [ -L "$lock" ]; } || return 0
    pid=$(head -c 32 "$lock" 2>/dev/null | tr -d ' \n')
    [[ "$pid" =~ ^[0-9]+$ ]] || return 0
    if kill -0 "$pid" 2>/dev/null || [ -e "/proc/$pid" ]; then return 0; fi
    # Still the same dead server's (no other server took the number meanwhile).
    { [ -f "$lock" ] && ! [ -L "$lock" ]; } || return 0
    [ "$(head -c 32 "$lock" 2>/dev/null | tr -d ' \n')" = "$pid" ] || return 0
    rm -f "$lock" 2>/dev/null
    rm -f "$socket" 2>/dev/null
    ! [ -e "$lock" ] && ! [ -e "$socket" ] && return 1
    return 0
  fi
  [ -e "$socket" ]
}

xserver_start() {
  local size=${1:-}
  local n=90 dir auth pid started=0 try i
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-xserver.XXXXXX") || return 1
  auth=$dir/xauth
  # Another script may take the same free display at the same moment: Xvfb then refuses it (its
  # lock file), and the next number is tried.
  for try in $(seq 1 50); do
    while xserver_display_taken "$n"; do n=$((n + 1)); done
    xauth -f "$auth" add ":$n" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" >/dev/null 2>&1
    # -noreset: the monitors set below must outlive the xrandr clients that set them.
    Xvfb ":$n" -screen 0 "${size:-3200x1080}x24" -noreset +extension RANDR +extension MIT-SHM -nolisten tcp \
      -auth "$auth" >"$dir/xvfb.log" 2>&1 &
    pid=$!
    for i in $(seq 1 200); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=":$n" XAUTHORITY="$auth" xrandr -q >/dev/null 2>&1; then started=1; break; fi
      sleep 0.05
    done
    [ "$started" -eq 1 ] && break
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    n=$((n + 1))
  done
  if [ "$started" -ne 1 ]; then
    echo "xserver: could not start an X server; Xvfb said:" >&2
    tail -n 20 "$dir/xvfb.log" >&2
    rm -rf "$dir"
    return 1
  fi
  xserver_saved_display+=("${DISPLAY-}")
  xserver_saved_auth+=("${XAUTHORITY-}")
  xserver_made_dirs+=("$dir")
  xserver_pids+=("$pid")
  export DISPLAY=":${n}" XAUTHORITY="$auth"
  # Two monitors of different sizes on the one screen.
  if [ -z "$size" ]; then
    xrandr --setmonitor QUILLET-A 1920/508x1080/286+0+0 screen >/dev/null 2>&1 || true
    xrandr --setmonitor QUILLET-B 1280/338x1024/270+1920+0 none >/dev/null 2>&1 || true
  fi
  # Openbox can lose a window mapped while it is still starting (it then stays unmapped and
  # unmanaged): wait until it runs the command it runs once it manages windows (at most 20 s).
  # It keeps its log in the server's folder, not in the caller's home.
  local ready=$dir/openbox.ready
  mkdir -p "$dir/cache"
  XDG_CACHE_HOME=$dir/cache openbox --sm-disable --startup "touch '$ready'" >"$dir/openbox.log" 2>&1 &
  xserver_pids+=($!)
  for i in $(seq 1 400); do
    [ -e "$ready" ] && break
    sleep 0.05
  done
  if [ ! -e "$ready" ]; then
    echo "xserver: openbox did not start on :$n within 20 s; it said:" >&2
    tail -n 20 "$dir/openbox.log" >&2
  fi
}

xserver_stop() {
  local p
  for p in "${xserver_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${xserver_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  xserver_pids=()
  for p in "${xserver_made_dirs[@]}"; do rm -rf "$p"; done
  xserver_made_dirs=()
  if [ "${#xserver_saved_display[@]}" -gt 0 ]; then
    if [ -n "${xserver_saved_display[0]}" ]; then export DISPLAY="${xserver_saved_display[0]}"; else unset DISPLAY; fi
    if [ -n "${xserver_saved_auth[0]}" ]; then export XAUTHORITY="${xserver_saved_auth[0]}"; else unset XAUTHORITY; fi
  fi
  xserver_saved_display=()
  xserver_saved_auth=()
}
