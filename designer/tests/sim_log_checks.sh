# Checks of what the simulated scanner received, for the designer's and the
# host example's marking tests (sourced).
# check_marked <who> <sim_log.jsonl> <corner pattern>...: every corner went to
# the scanner in a block and the scanner drew a picture of the pass; prints
# what is missing and answers 1 then.
check_marked() {
  who=$1 log=$2 ok=0
  shift 2
  for corner in "$@"; do
    grep '"dev":"scanner"' "$log" 2>/dev/null | grep '"ev":"block"' | grep -q "$corner" ||
      { echo "$who: corner $corner not sent to the scanner"; ok=1; }
  done
  grep '"ev":"png"' "$log" 2>/dev/null | grep -q '"ok":1\|"ok":true' ||
    { echo "$who: the scanner drew no picture of the pass"; ok=1; }
  return $ok
}
