# Shared by scripts/test and scripts/run: ccache settings and the throw-away desktop session
# (private bus, unlocked keyring, Xvfb) used where the machine has none.

vc_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$vc_root" CCACHE_NOHASHDIR=1

vc_pids=()
vc_cleanup() {
  local pid
  for pid in "${vc_pids[@]-}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  for pid in "${vc_pids[@]-}"; do [ -n "$pid" ] && wait "$pid" 2>/dev/null; done
  vc_pids=()
}

# Starts an unlocked keyring on the current session bus and waits for its name. The keyring's files
# go to $1 when given (kept between runs), else to the current XDG_DATA_HOME.
vc_start_keyring() {
  local data_home="${1:-${XDG_DATA_HOME:-$HOME/.local/share}}"
  mkdir -p "$data_home"
  local log attempt i pid
  log=$(mktemp)
  # A loaded machine (a parallel build finishing) can take seconds to start the daemon, and a daemon
  # that exits at once is started a second time before giving up.
  for attempt in 1 2; do
    printf '%s' "vellumcraft-throwaway" | XDG_DATA_HOME="$data_home" \
      gnome-keyring-daemon --foreground --unlock --components=secrets >>"$log" 2>&1 &
    pid=$!
    vc_pids+=($pid)
    for i in $(seq 600); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' \
        && { rm -f "$log"; return 0; }
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
  done
  echo "keyring did not come up on the session bus; gnome-keyring-daemon said:" >&2
  sed 's/^/  /' "$log" >&2
  rm -f "$log"
  return 1
}

# Starts Xvfb on a free display and exports DISPLAY.
vc_start_xvfb() {
  local fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  vc_pids+=($!)
  read -r display <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display"
}
