#!/bin/sh
# Runs a window test on the display that is set, or on a private Xvfb server.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
