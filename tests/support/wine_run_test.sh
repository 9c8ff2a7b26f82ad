#!/bin/sh
# tools/wine-run against a stand-in for wine that fails the way Wine's
# launcher does a given number of times and then runs the "program": the one
# launcher failure is retried once and logged, any other end is returned as
# it is, and the program's output passes through.
set -eu
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# wine PROGRAM: the first $LAUNCH_FAILS starts fail as the launcher does
# (its message on the standard output, status 1); after that PROGRAM's exit
# status is $PROGRAM_RC, after one line of output and one of Wine's noise.
cat >"$dir/wine" <<'STANDIN'
#!/bin/sh
n=$(cat "$STARTS" 2>/dev/null || echo 0); n=$((n + 1)); echo "$n" >"$STARTS"
if [ "$n" -le "$LAUNCH_FAILS" ]; then
  echo "Application could not be started, or no application associated with the specified file."
  echo "ShellExecuteEx failed: Internal error."
  exit 1
fi
echo "output of $1"
echo "fixme:some:thing" >&2
exit "$PROGRAM_RC"
STANDIN
chmod +x "$dir/wine"

fails=0
# launcher failures, program's status  ->  status, starts, retries logged
while read -r launch_fails program_rc want_rc want_starts want_retries; do
  export STARTS="$dir/starts" LAUNCH_FAILS=$launch_fails PROGRAM_RC=$program_rc
  rm -f "$STARTS"
  rc=0
  PATH="$dir:$PATH" "$run" prog.exe >"$dir/out" 2>"$dir/err" || rc=$?
  starts=$(cat "$STARTS")
  retries=$(grep -c "wine-run: Wine's launcher did not start prog.exe; again" "$dir/err" || true)
  # What the program printed, and Wine's noise on stderr, pass through.
  ran=0; [ "$launch_fails" -lt 2 ] && ran=1
  printed=$(grep -c "^output of prog.exe$" "$dir/out" || true)
  noise=$(grep -c "^fixme:some:thing$" "$dir/err" || true)
  if [ "$rc" != "$want_rc" ] || [ "$starts" != "$want_starts" ] || [ "$retries" != "$want_retries" ] ||
     [ "$printed" != "$ran" ] || [ "$noise" != "$ran" ]; then
    echo "case $launch_fails $program_rc: status $rc starts $starts retries $retries printed $printed noise $noise;" \
         "want $want_rc $want_starts $want_retries $ran $ran"
    fails=$((fails + 1))
  fi
done <<'CASES'
0 0 0 1 0
0 3 3 1 0
1 0 0 2 1
1 3 3 2 1
2 0 1 2 1
CASES
[ "$fails" -eq 0 ] && echo "wine_run_test: all cases passed"
exit "$fails"
