#!/bin/sh
# The C host example as the README runs it, in a fresh home with its own
# simulated devices' folder: it ends with 0, the project it saved exists and
# the simulated scanner received the rectangle's corners and drew a picture.
#   host_example_marks.sh <skrivane_host_example> <libskrivane.so> <out>
set -u
. "$(dirname "$0")/../tests/sim_log_checks.sh"
example=$1
library=$2
out=$3
rm -rf "$out"
home=$out/home
sim=$out/sim
# A home the engine has never seen: a hidden engine asks nothing on its
# first start.
mkdir -p "$home" "$sim"
for kind in SCANNER LASER MOTION ZSHIFTER PROCESS VIDEO; do unset "SKRV_SIM_CONFIG_$kind"; done
fail=0

project=$out/host_example.skrvp
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$example" "$library" "$project" > "$out/output.txt" 2>&1
code=$?
cat "$out/output.txt"
[ "$code" -eq 0 ] || { echo "host_example_marks: the example ended with $code"; fail=1; }
[ -s "$project" ] || { echo "host_example_marks: no saved project at $project"; fail=1; }
grep -q "saved the project as $project" "$out/output.txt" ||
  { echo "host_example_marks: the example did not report the save"; fail=1; }

log=$sim/sim_log.jsonl
[ -s "$log" ] || { echo "host_example_marks: no simulator log at $log"; fail=1; }
# The rectangle's corners in micrometres, as the scanner received them.
check_marked host_example_marks "$log" '\[-10000,-5000,' '\[10000,-5000,' '\[10000,5000,' '\[-10000,5000,' || fail=1

# A library that cannot be loaded is a failure the example reports.
HOME=$home XDG_CONFIG_HOME=$home SKRV_SIM_DIR=$sim "$example" "$out/no-such-library.so" "$out/never.skrvp" \
  > "$out/missing.txt" 2>&1
code=$?
[ "$code" -ne 0 ] || { echo "host_example_marks: a missing library ended with 0"; fail=1; }
grep -q "cannot load" "$out/missing.txt" || { echo "host_example_marks: no message for a missing library"; fail=1; }

echo "host_example_marks: done (fail=$fail)"
exit $fail
