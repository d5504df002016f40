#!/bin/sh
# The designer as the README starts it (scripts/run.sh: the simulated
# devices write into $HOME/skrivane-sim unless SKRV_SIM_DIR says otherwise):
#  1. "skrivane -o 1 square.skrvp" opens the mark dialog once the project is
#     loaded; F3 marks the square (in the scanner's log and picture) and
#     closing the dialog (Esc) ends the designer;
#  2. "skrivane square.skrvp" opens the project; F2 (Mark) typed on the
#     keyboard opens the mark dialog, F3 in it marks the square, Esc closes
#     the dialog again;
#  3. "skrivane missing.skrvp" shows the load error in a box titled "Error"
#     after the laser-safety warning.
# Every step waits for what it is to see (a window, the scanner's picture,
# the end of the program) however slow the machine is; the limit of a wait
# only ends a run that hangs.
#   designer_marks.sh <skrivane> <close_window> <square.skrvp> <out>
. "$(dirname "$0")/sim_log_checks.sh"
. "$(dirname "$0")/window_waits.sh"
set -u
skrivane=$1
closer=$2
square=$3
out=$4
rm -rf "$out"
fail=0

start_home() {
  home=$out/$1
  mkdir -p "$home"
  # Machine settings of an earlier start: no language question.
  : > "$home/.skrvui"
}

scanner_picture() { grep -q '"ev":"png"' "$sim/sim_log.jsonl" 2>/dev/null; }
shown() { xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }
has_focus() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]; }
focus_or_gone() { has_focus "$1" || ! shown "$1"; }
# A window by number and title, for the messages.
describe() { echo "$1 \"$(xdotool getwindowname "$1" 2>/dev/null)\""; }

# Types key $2 into window $1 once the window holds the keyboard focus, as a
# user types into the window in front: the designer gives the focus to its
# main window and to each mark dialog it shows (there is no window manager
# here to do it), and a key typed before goes elsewhere. 1 when the window
# went away first, 2 when it never took the focus.
type_into() {
  wait_for focus_or_gone "$1"
  shown "$1" || return 1
  if ! has_focus "$1"; then
    echo "designer_marks: window $(describe "$1") did not take the focus ($(describe "$(xdotool getwindowfocus -f 2>&1)") has it)"
    fail=1
    return 2
  fi
  xdotool key "$2"
}

# The device opening shows a progress window titled "Mark" just before the
# mark dialog comes; it goes away once the devices are open, and a key typed
# into it is lost. So F3 goes into the newest window titled "Mark" until the
# scanner writes its picture: a window that went away first was the progress
# window, and the one after it is tried. Esc then closes the mark dialog.
picture_or_gone() { scanner_picture || ! shown "$1"; }
mark_in_dialog() {
  dialog=
  until scanner_picture; do
    wait_for find_window "^Mark$" || { echo "designer_marks: no mark dialog ($1)"; fail=1; return; }
    dialog=$window
    type_into "$dialog" F3
    case $? in 1) continue ;; 2) return ;; esac
    wait_for picture_or_gone "$dialog" || { echo "designer_marks: F3 in the mark dialog wrote no picture ($1)"; fail=1; return; }
  done
  [ -n "$dialog" ] && close_with_escape "$dialog"
}

# Esc closes the mark dialog once its run has ended; the picture is written
# while the run is still ending, and an Esc typed then is not taken. So Esc
# is typed again, as a user would press it again, each time the dialog is
# still there a few seconds later, until it goes or the wait's limit is over.
gone() { ! shown "$1"; }
close_with_escape() {
  tries=$((limit / 3))
  while shown "$1"; do
    type_into "$1" Escape || return
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return
    n=30
    until gone "$1" || [ $n -le 0 ]; do
      n=$((n - 1))
      sleep 0.1
    done
  done
}

# 1. Mark once loaded.
start_home once
unset SKRV_SIM_DIR
sim=$home/skrivane-sim
mkdir -p "$sim"
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$skrivane" -o 1 "$square" &
pid=$!
"$closer" $limit "Security Warning" || fail=1
mark_in_dialog "-o 1"
if ! wait_for ended; then
  echo "designer_marks: skrivane -o 1 did not end after the mark dialog closed"
  "$closer" 5 "Skrivane"
  wait_for ended || kill $pid
  fail=1
fi
wait $pid || { echo "designer_marks: skrivane -o 1 ended with $?"; fail=1; }
ls "$sim"/scanner_10_job*.png >/dev/null 2>&1 || { echo "designer_marks: no picture of the marked pass in $sim"; fail=1; }
check_marked designer_marks "$sim/sim_log.jsonl" '\[-5000,-5000,' '\[5000,-5000,' '\[5000,5000,' '\[-5000,5000,' || fail=1

# 2. Open the project and mark it from the keyboard (xdotool types F2 into
#    the main window as a user would, and F3 and Esc into the mark dialog,
#    which takes the focus when it comes), then close the window. The start-up
#    loads the project after the warning, in the thread that takes the keys:
#    F2 is handled once the project is there.
start_home keys
sim=$home/skrivane-sim
mkdir -p "$sim"
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$skrivane" "$square" &
pid=$!
"$closer" $limit "Security Warning" || fail=1
wait_for no_window "Security Warning"
if wait_for find_window "^Skrivane"; then
  type_into "$window" F2
else
  echo "designer_marks: no main window"
  fail=1
fi
mark_in_dialog "F2"
grep '"dev":"scanner"' "$sim/sim_log.jsonl" 2>/dev/null | grep '"ev":"block"' | grep -q '\[5000,5000,' ||
  { echo "designer_marks: F3 in the mark dialog did not mark the square"; fail=1; }
ls "$sim"/scanner_10_job*.png >/dev/null 2>&1 || { echo "designer_marks: no picture after F3"; fail=1; }
# Esc closed the mark dialog; the main window stays.
wait_for no_window "^Mark$" || { echo "designer_marks: Esc left the mark dialog open"; fail=1; }
"$closer" $limit "Skrivane" || fail=1
if ! wait_for ended; then
  kill $pid
  fail=1
fi
wait $pid

# 3. A project that does not exist.
start_home missing
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$home/skrivane-sim "$skrivane" "$home/missing.skrvp" &
pid=$!
"$closer" $limit "Security Warning" "Error" "Skrivane" || { echo "designer_marks: no error box"; fail=1; }
if ! wait_for ended; then
  kill $pid
  fail=1
fi
wait $pid
echo "designer_marks: done (fail=$fail)"
exit $fail
