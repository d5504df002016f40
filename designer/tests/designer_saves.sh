#!/bin/sh
# A new project saved with Ctrl+S: the save dialog comes, the user types a
# whole path into its name field (xdotool sends the keys through the X
# server, as a keyboard does) in a folder where other projects start like
# the name typed, so that the field's completion pops up, and presses Return
# at once after the last key. The project is saved under the path typed with
# that one Return (the question which parts to save answered with Return).
#   designer_saves.sh <skrivane> <close_window> <out>
set -u
skrivane=$1
closer=$2
out=$3
rm -rf "$out"
fail=0
. "$(dirname "$0")/window_waits.sh"
# Whether the window holding the keyboard focus has a title matching $1.
focus_in() { xdotool getwindowfocus -f getwindowname 2>/dev/null | grep -q "$1"; }

home=$out/home
jobs=$out/jobs
mkdir -p "$home" "$jobs"
: > "$home/.skrvui"
# Projects whose names start like the one typed.
for name in plate_old.skrvp plate_old2.skrvp plate_older.skrvp; do : > "$jobs/$name"; done
typed=$jobs/plate_ol
saved=$typed.skrvp

HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$home/skrivane-sim "$skrivane" &
pid=$!
"$closer" $limit "Security Warning" || fail=1
wait_for no_window "Security Warning"
if ! wait_for find_window "^Skrivane"; then
  echo "designer_saves: no main window"
  kill $pid
  exit 1
fi
main=$window
wait_for focus_in "^Skrivane" || { echo "designer_saves: the main window did not take the focus"; fail=1; }
xdotool key ctrl+s
if ! wait_for find_window "^Save project as"; then
  echo "designer_saves: Ctrl+S showed no save dialog"
  kill $pid
  exit 1
fi
# The keyboard goes to the dialog (without a window manager the focus is
# given, and --sync waits until the server has it there); its name field
# holds the dialog's focus, and Ctrl+A selects what it holds, so that
# typing replaces it.
xdotool windowfocus --sync "$window" || { echo "designer_saves: the save dialog did not take the keyboard"; fail=1; }
xdotool key ctrl+a
xdotool type --delay 40 "$typed"
xdotool key Return

# The dialog goes with that one Return (30 s only catch a hang on a loaded
# machine); the parts question comes and Return
# takes its default answer.
gone_or_asked() { no_window "^Save project as" || [ -e "$saved" ]; }
n=300
until gone_or_asked || [ $n -le 0 ]; do n=$((n - 1)); sleep 0.1; done
if ! no_window "^Save project as"; then
  echo "designer_saves: the save dialog still shows 30 s after the path and Return were typed (name field: Return lost)"
  fail=1
  xdotool key Return
fi
if wait_for find_window "^Save which project data"; then
  xdotool windowfocus --sync "$window"
  xdotool key Return
fi
wait_for test -s "$saved" || { echo "designer_saves: no project written to $saved"; ls -la "$jobs"; fail=1; }
"$closer" $limit "Skrivane" || fail=1
wait_for ended || { kill $pid; fail=1; }
wait $pid
echo "designer_saves: done (fail=$fail)"
exit $fail
