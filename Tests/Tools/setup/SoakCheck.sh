#!/usr/bin/env bash
# The soak's rule over sample series written here: a descriptor or thread held for a sample or two (a save
# or a stream open in flight) passes, growth that stays for three samples fails, memory fails on one sample
# past its bound, the first fault is the one told, and what comes before the mark never counts.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# series RUN...: one sample line per 10 s; each run "COUNT:KIB/DESCRIPTORS/THREADS" repeats its sample.
series() {
  local run count values t=0
  for run in "$@"; do
    count=${run%%:*}; values=${run#*:}
    for ((k = 0; k < count; ++k)); do
      t=$((t + 10))
      echo "$t s: ${values//\// } (resident KiB, descriptors, threads)"
    done
  done
}

# Rows: STATUS|PRINTED|MARK|RUNS (the mark at 300 s: the 30th sample, at 100000/11/9 in every row). Two-sample
# blips that start at each place of the three-sample ring pass only when every slot of the ring is looked at.
while IFS='|' read -r status printed mark runs; do
  [ -n "$status" ] || continue
  # shellcheck disable=SC2086 # the runs are words
  series $runs > "$work/samples.txt"
  set +e
  output=$(bash "$check" "$work/samples.txt" "$mark")
  got=$?
  set -e
  [ "$got" -eq "$status" ] && [ "$output" = "$printed" ] || { echo "runs '$runs': status $got, printed '$output'; expected $status, '$printed'"; exit 1; }
done <<'ROWS'
0||300|
0||300|20:90000/8/5
0||300|30:100000/11/9 110:100000/11/9
0||300|30:100000/11/9 40:100000/11/9 1:100000/14/9 40:100000/11/9 1:100000/14/10 29:100000/11/9
0||300|30:100000/11/9 20:100000/11/9 2:100000/12/10 20:100000/11/9
0||300|29:90000/8/5 1:100000/11/9 50:100000/11/9 2:100000/12/9
0||300|30:100000/11/9 10:100000/11/9 2:100000/12/10 11:100000/11/9 2:100000/12/10 11:100000/11/9 2:100000/12/10 10:100000/11/9
1|descriptors grew from 11 to at least 12 over 3 samples up to 530 s|300|30:100000/11/9 20:100000/11/9 3:100000/12/9 20:100000/11/9
1|descriptors grew from 11 to at least 12 over 3 samples up to 330 s|300|30:100000/11/9 1:100000/14/9 1:100000/12/9 1:100000/13/9
1|threads grew from 9 to at least 10 over 3 samples up to 530 s|300|30:100000/11/9 20:100000/11/9 3:100000/11/10 20:100000/11/9
0||300|30:100000/11/9 10:116384/11/9
1|memory grew from 100000 to 116385 KiB at 310 s|300|30:100000/11/9 1:116385/11/9 10:100000/11/9
1|memory grew from 100000 to 116385 KiB at 310 s|300|30:100000/11/9 1:116385/11/9 5:130000/14/12
0||300|30:200000/11/9 10:220000/11/9
1|memory grew from 200000 to 220001 KiB at 310 s|300|30:200000/11/9 1:220001/11/9
0||18|1:100000/11/9 1:100000/11/9 5:100000/11/9 2:100000/12/9
1|descriptors grew from 11 to at least 12 over 3 samples up to 90 s|18|1:100000/11/9 1:100000/11/9 4:100000/11/9 3:100000/12/9
ROWS

if output=$(bash "$check" "$work/missing.txt" 300); then
  echo "a missing samples file passed"; exit 1
fi
echo "$output"
