#!/bin/sh
# Runs a window test on the display that is set, or on a private Xvfb server
# (its screen SKRV_TEST_SCREEN, 1280x1024x24 when unset).
# Xvfb picks a free display number itself (-displayfd): choosing one from the
# lock files, as xvfb-run -a does, races when tests start in parallel.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/skrv-xvfb-XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 "${SKRV_TEST_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$tmp/display" 2>"$tmp/log" &
server=$!
child=
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap 'cleanup; exit 143' TERM INT HUP

# The number is written once the server accepts clients. A server that
# ended is reported at once; the limit (a minute) only catches one that hangs
# and must not fail a slow start on a loaded machine.
tries=0
while ! grep -q '[0-9]' "$tmp/display" 2>/dev/null; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 1200 ]; then
    echo "run-with-display: Xvfb did not start" >&2
    cat "$tmp/log" >&2
    cleanup
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
DISPLAY=":$(tr -dc '0-9' <"$tmp/display")"
export DISPLAY

"$@" &
child=$!
wait "$child"
rc=$?
child=
cleanup
exit "$rc"
