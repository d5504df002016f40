#!/bin/sh
# The second C host example as the README runs it, in a fresh home: it ends
# with 0 (it checks every value it reads back itself), saved its project,
# and printed the values a reader of the README is told to expect.
#   host_commands_example_runs.sh <skrivane_host_commands_example> <libskrivane.so> <out>
set -u
example=$1
library=$2
out=$3
rm -rf "$out"
mkdir -p "$out/home"
fail=0
project=$out/commands.skrvp
HOME=$out/home XDG_CONFIG_HOME=$out/home "$example" "$library" "$project" > "$out/output.txt" 2>&1
code=$?
cat "$out/output.txt"
[ "$code" -eq 0 ] || { echo "host_commands_example_runs: the example ended with $code"; fail=1; }
[ -s "$project" ] || { echo "host_commands_example_runs: no saved project at $project"; fail=1; }
for line in "interface version 800022" "CmdGetPosX       -> 1, 5000" "CmdGetLoopRepeat -> 1, 3" \
            "host_commands_example: done"; do
    grep -qF "$line" "$out/output.txt" || { echo "host_commands_example_runs: no \"$line\""; fail=1; }
done
echo "host_commands_example_runs: done (fail=$fail)"
exit $fail
