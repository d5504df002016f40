#!/bin/sh
# The designer as the README starts it, a first start and a second one: the
# user answers the language question and the laser-safety warning and closes
# the window. Neither start may print toolkit complaints (Gtk-CRITICAL and
# the like) or a missing-file message for the machine settings a first start
# is expected not to have.
#   designer_start_quiet.sh <skrivane> <close_window> <home>
set -u
skrivane=$1
closer=$2
home=$3
rm -rf "$home"
mkdir -p "$home"
status=0
for start in first second; do
  log="$home/$start.log"
  HOME=$home XDG_CONFIG_HOME=$home "$skrivane" >"$log" 2>&1 &
  pid=$!
  if [ $start = first ]; then
    "$closer" 30 "Language selection" "Security Warning" "Skrivane" || status=1
  else
    "$closer" 30 "Security Warning" "Skrivane" || status=1
  fi
  for i in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    echo "designer_start_quiet: the $start start did not end after its window was closed"
    kill $pid
    status=1
  fi
  wait $pid
  if grep -E "Gtk-CRITICAL|Gtk-WARNING|GLib-GObject-CRITICAL|Could not open file" "$log"; then
    echo "designer_start_quiet: the $start start complained (above), $(grep -c CRITICAL "$log") critical lines"
    status=1
  fi
  [ -f "$home/.skrvui" ] || { echo "designer_start_quiet: the $start start wrote no machine settings"; status=1; }
done
exit $status
