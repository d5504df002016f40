# Waiting on the designer and its windows through the X server, for the
# designer's script tests (sourced). A test sets $pid to the designer's
# process and may set $limit before it sources this file.
limit=${limit:-90}  # seconds a single wait may take before the run counts as hung

# Runs the command every tenth of a second until it succeeds; 1 when it
# still fails after $limit seconds.
wait_for() {
  tries=$((limit * 10))
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

ended() { ! kill -0 "$pid" 2>/dev/null; }
# The newest shown window whose title matches $1 goes into $window.
find_window() { window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) && [ -n "$window" ]; }
no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
