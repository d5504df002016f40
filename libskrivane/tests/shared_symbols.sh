#!/bin/sh
# shared_symbols.sh <lower library> <upper library linking it>
# Fails when both libraries define one strong symbol: then the upper one
# carries a second copy of an object the lower one holds (a helper taken from
# a static archive, with its globals), and a program linking both would see
# two catalogues or two projects.
set -eu
strong() {
    nm -D --defined-only "$1" | awk '$2 ~ /^[BDRTGS]$/ { print $3 }' | sort -u
}
lower=$(mktemp)
upper=$(mktemp)
trap 'rm -f "$lower" "$upper"' EXIT
strong "$1" >"$lower"
strong "$2" >"$upper"
if [ ! -s "$lower" ]; then
    echo "$1 shows no symbols" >&2
    exit 1
fi
twice=$(comm -12 "$lower" "$upper")
if [ -n "$twice" ]; then
    echo "$2 defines again what $1 defines:" >&2
    echo "$twice" | c++filt | sed 's/^/  /' >&2
    exit 1
fi
