#!/usr/bin/env bash
# powerhunt-boinc without a client (the API's standalone mode): the same result and done lines as
# powerhunt-cli on the same queue lines, every line signed, the project's check passing; and a task
# killed while it runs resumes from its folder to the same output.
# Usage: standalone_test.sh POWERHUNT_BOINC POWERHUNT_CLI POWERHUNT_BOINC_PROJECT
set -euo pipefail
app=$1 cli=$2 tool=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lines=('SUM=5,100,150,1,4,0,100,0' 'ADD=4,100,400,2,8' 'QUARN=5,0,3,0,0,0,0')

# What both programs must agree on: the lines without time stamps, signatures, user names or seconds.
normalise() { tr -d '\r' | grep -v '^\[.*\]$' | sed -e 's/ S3:[0-9A-F]\{8\}.*$//' -e 's/ done in [0-9]* seconds/ done/'; }

# Each program spends two seconds on its own start and end: the two run side by side.
mkdir "$work/cli"
for line in "${lines[@]}"; do "$cli" -W "$work/cli" add "$line" >/dev/null; done
"$cli" -W "$work/cli" >/dev/null &
cli_pid=$!
mkdir "$work/slot"
printf '%s\n' "${lines[@]}" >"$work/slot/in"
(cd "$work/slot" && "$app") 2>"$work/stderr" || { cat "$work/stderr"; echo "powerhunt-boinc failed"; exit 1; }
wait "$cli_pid" || { echo "powerhunt-cli failed"; exit 1; }
normalise <"$work/cli/SOLUTION.TXT" >"$work/expected"
grep -q '^(5,1,4) 144=133+110+84+27$' "$work/expected" || { echo "powerhunt-cli did not find 144^5"; exit 1; }
[ -e "$work/slot/boinc_finish_called" ] || { echo "no boinc_finish_called in the slot folder"; exit 1; }
normalise <"$work/slot/out" >"$work/got"
diff "$work/expected" "$work/got" || { echo "powerhunt-boinc's output differs from powerhunt-cli's"; exit 1; }
if grep -v ' S3:[0-9A-F]\{8\} ' "$work/slot/out"; then echo "unsigned lines in the output"; exit 1; fi
printf '%s\n' "${lines[0]}" >"$work/unit"
grep '^(5,1,' "$work/slot/out" >"$work/sum-out"
"$tool" check "$work/unit" "$work/sum-out" || { echo "the project's check refused the output"; exit 1; }

# An input line the queue refuses ends the task with an error and no output.
mkdir "$work/bad"
printf 'SUM=5,100,150,1,4,0,100,0\nSUM=banana\n' >"$work/bad/in"
if (cd "$work/bad" && "$app") 2>"$work/bad-stderr"; then echo "a bad input line was accepted"; exit 1; fi
[ ! -e "$work/bad/out" ] || { echo "a refused input left an output"; exit 1; }
grep -q 'SUM=banana' "$work/bad/stderr.txt" "$work/bad-stderr" || { echo "the refusal does not name the line"; exit 1; }

# Killed in the middle of the Quarn line, then started again on the same slot folder.
mkdir "$work/killed"
printf '%s\n' "${lines[@]}" >"$work/killed/in"
(cd "$work/killed" && exec "$app" 2>>"$work/killed-stderr") &
pid=$!
for _ in $(seq 600); do
  head -1 "$work/killed/powerhunt/WORKSUM.INI" 2>/dev/null | grep -q '^QUARN' && break
  sleep 0.05
done
sleep 0.3
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ ! -e "$work/killed/out" ] || { echo "the task finished before the kill: make its Quarn line longer"; exit 1; }
(cd "$work/killed" && "$app") 2>>"$work/killed-stderr" || { cat "$work/killed-stderr"; exit 1; }
normalise <"$work/killed/out" | awk '!seen[$0]++' >"$work/got-killed"
diff "$work/expected" "$work/got-killed" || { echo "the resumed task's output differs"; exit 1; }
echo "standalone runs agree with powerhunt-cli"
