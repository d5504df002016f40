#!/bin/sh
# The designer as the README starts it: its window appears, the user answers
# the laser-safety warning and closes the window, and the program ends by
# itself with code 0.
#   designer_closes.sh <skrivane> <close_window> <home>
set -u
skrivane=$1
closer=$2
home=$3
rm -rf "$home"
mkdir -p "$home"
# Machine settings of an earlier start (an empty file holds the defaults),
# so that this is no first start that asks for the language.
: > "$home/.skrvui"
HOME=$home XDG_CONFIG_HOME=$home "$skrivane" &
pid=$!
"$closer" 30 "Security Warning" "Skrivane"
closed=$?
# The program must end on its own once its window is closed.
limit=30
. "$(dirname "$0")/window_waits.sh"
if ! wait_for ended; then
  echo "designer_closes: skrivane still runs after its window was closed"
  kill $pid
  exit 1
fi
wait $pid
code=$?
echo "designer_closes: skrivane ended with code $code"
[ $closed -eq 0 ] && [ $code -eq 0 ]
