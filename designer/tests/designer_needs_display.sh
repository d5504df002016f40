#!/usr/bin/env bash
# Without a display, ./scripts/run.sh says so before it builds anything, and
# the designer says so instead of failing inside the windowing toolkit; both
# name the ways to get one. Arguments: run.sh, the designer, an output folder.
set -u
run_sh=$1
designer=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
fail=0
check() {  # name, exit code, stderr file
    local name=$1 code=$2 err=$3
    if [ "$code" -ne 2 ]; then echo "$name: exit code $code, expected 2"; fail=1; fi
    for text in "needs a display" "desktop session" "xvfb-run"; do
        grep -q "$text" "$err" || { echo "$name: no \"$text\" in:"; cat "$err"; fail=1; }
    done
    if grep -q "code 7\|Gtk\|GLib" "$err"; then echo "$name: the toolkit's failure shows:"; cat "$err"; fail=1; fi
}
# run.sh as it stands, beside stand-ins for the installer and the build that
# record being reached: it must stop before either.
mkdir -p "$out/tree/scripts"
cp "$run_sh" "$out/tree/scripts/run.sh"
for step in install-deps build; do
    printf '#!/bin/sh\ntouch "%s/reached-%s"\n' "$out" "$step" >"$out/tree/scripts/$step.sh"
    chmod +x "$out/tree/scripts/$step.sh"
done
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$out" "$out/tree/scripts/run.sh" >"$out/run.out" 2>"$out/run.err"
check run.sh $? "$out/run.err"
for step in install-deps build; do
    [ -e "$out/reached-$step" ] && { echo "run.sh ran $step.sh without a display"; fail=1; }
done

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$out" "$designer" >"$out/designer.out" 2>"$out/designer.err"
check "designer without DISPLAY" $? "$out/designer.err"
# A display that is set but not there (no server on that number).
env -u WAYLAND_DISPLAY DISPLAY=:987 HOME="$out" "$designer" >"$out/dead.out" 2>"$out/dead.err"
check "designer with a dead DISPLAY" $? "$out/dead.err"
grep -q ":987 cannot be reached" "$out/dead.err" || { echo "the dead display is not named"; fail=1; }
exit $fail
