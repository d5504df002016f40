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
#   designer_marks.sh <skrivane> <close_window> <square.skrvp> <out>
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

wait_gone() {
  for i in $(seq 1 "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# 1. Mark once loaded.
start_home once
unset SKRV_SIM_DIR
sim=$home/skrivane-sim
mkdir -p "$sim"
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$skrivane" -o 1 "$square" &
pid=$!
"$closer" 30 "Security Warning" || fail=1
mark_in_dialog() {
  dialog=
  for i in $(seq 1 100); do
    dialog=$(xdotool search --onlyvisible --name "^Mark$" 2>/dev/null | head -1)
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || { echo "designer_marks: no mark dialog ($1)"; fail=1; return; }
  xdotool windowfocus "$dialog" 2>/dev/null
  sleep 0.3
  xdotool key F3
  for i in $(seq 1 100); do
    grep -q '"ev":"png"' "$sim/sim_log.jsonl" 2>/dev/null && break
    sleep 0.1
  done
  xdotool windowfocus "$dialog" 2>/dev/null
  sleep 0.2
  xdotool key Escape
}
mark_in_dialog "-o 1"
if ! wait_gone $pid 300; then
  echo "designer_marks: skrivane -o 1 did not end after the mark dialog closed"
  "$closer" 5 "Skrivane"
  wait_gone $pid 50 || kill $pid
  fail=1
fi
wait $pid || { echo "designer_marks: skrivane -o 1 ended with $?"; fail=1; }
ls "$sim"/scanner_10_job*.png >/dev/null 2>&1 || { echo "designer_marks: no picture of the marked pass in $sim"; fail=1; }
for corner in '\[-5000,-5000,' '\[5000,-5000,' '\[5000,5000,' '\[-5000,5000,'; do
  grep '"dev":"scanner"' "$sim/sim_log.jsonl" 2>/dev/null | grep '"ev":"block"' | grep -q "$corner" ||
    { echo "designer_marks: corner $corner not sent to the scanner"; fail=1; }
done
grep '"ev":"png"' "$sim/sim_log.jsonl" 2>/dev/null | grep -q '"ok":1\|"ok":true' ||
  { echo "designer_marks: the scanner wrote no picture"; fail=1; }

# 2. Open the project and mark it from the keyboard (xdotool types F2 into
#    the main window as a user would), then close the window.
start_home keys
sim=$home/skrivane-sim
mkdir -p "$sim"
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$skrivane" "$square" &
pid=$!
"$closer" 30 "Security Warning" || fail=1
sleep 1
window=$(xdotool search --onlyvisible --name "Skrivane" | head -1)
xdotool windowfocus "$window" 2>/dev/null
sleep 0.3
xdotool key F2
dialog=
for i in $(seq 1 100); do
  dialog=$(xdotool search --onlyvisible --name "^Mark$" 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || { echo "designer_marks: F2 opened no mark dialog"; fail=1; }
xdotool windowfocus "$dialog" 2>/dev/null
sleep 0.3
xdotool key F3
for i in $(seq 1 100); do
  grep -q '"ev":"png"' "$sim/sim_log.jsonl" 2>/dev/null && break
  sleep 0.1
done
grep '"dev":"scanner"' "$sim/sim_log.jsonl" 2>/dev/null | grep '"ev":"block"' | grep -q '\[5000,5000,' ||
  { echo "designer_marks: F3 in the mark dialog did not mark the square"; fail=1; }
ls "$sim"/scanner_10_job*.png >/dev/null 2>&1 || { echo "designer_marks: no picture after F3"; fail=1; }
# Esc closes the mark dialog; the main window stays.
if [ -n "$dialog" ]; then
  xdotool windowfocus "$dialog" 2>/dev/null
  sleep 0.2
  xdotool key Escape
  for i in $(seq 1 50); do
    xdotool search --onlyvisible --name "^Mark$" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "^Mark$" >/dev/null 2>&1 && { echo "designer_marks: Esc left the mark dialog open"; fail=1; }
fi
"$closer" 10 "Skrivane" || fail=1
if ! wait_gone $pid 100; then
  kill $pid
  fail=1
fi
wait $pid

# 3. A project that does not exist.
start_home missing
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$home/skrivane-sim "$skrivane" "$home/missing.skrvp" &
pid=$!
"$closer" 30 "Security Warning" "Error" "Skrivane" || { echo "designer_marks: no error box"; fail=1; }
if ! wait_gone $pid 100; then
  kill $pid
  fail=1
fi
wait $pid
echo "designer_marks: done (fail=$fail)"
exit $fail
