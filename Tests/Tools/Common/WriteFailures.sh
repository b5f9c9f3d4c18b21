#!/usr/bin/env bash
# Every writer tool that cannot put its file on disk ends with status 1 and a line naming the file and
# the system's reason, and leaves the file it would have replaced as it was: an output name that is a
# folder, a file past the process's size limit (the limit set to nothing), and, where this test may
# mount a small file system, a full disk, a read-only one and one that cannot flush.
# usage: WriteFailures.sh <folder of the tools>
set -euo pipefail
tools=$1
work=$(mktemp -d)
mounted=()
cleanup() {
  for folder in "${mounted[@]+"${mounted[@]}"}"; do umount "$folder" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

printf 'P3\n3 3\n255\n0 0 0 0 0 0 0 0 0\n0 0 0 255 255 255 0 0 0\n0 0 0 0 0 0 0 0 0\n' > "$work/peak.ppm"
mkdir "$work/game" && seq 1 2000 > "$work/game/numbers.txt"
# Each tool with arguments that write a small file at OUT.
rows="qelhud|OUT --element Box:container
qelnav|OUT 8 17 17 0.5
qelmesh|OUT --box 1,1,1
qelscene|OUT --version 5 --record-version 20 --object 1 --type 2
qeltone|OUT 440 0.2 22050 2
qelterrain|OUT --height-map $work/peak.ppm --chunks 2:2 --chunk-size 16 --vertices 9 --height 4 --flags 0x20
qelpack|build $work/game OUT"

# run_rows CASE FOLDER REASON [PREFIX...]: every tool writes into FOLDER/<tool>.out (or FOLDER itself
# when it names no folder) through PREFIX, and must fail saying REASON.
run_rows() {
  local case=$1 folder=$2 reason=$3 tool arguments out status output
  shift 3
  while IFS='|' read -r tool arguments; do
    out=$folder
    [ "$case" = folder ] || out=$folder/$tool.out
    set +e
    # Through a pipe: a size limit would stop a file that stderr went to as well.
    # shellcheck disable=SC2086
    output=$("$@" "$tools/$tool" ${arguments//OUT/$out} 2>&1 > /dev/null)
    status=$?
    set -e
    [ "$status" -eq 1 ] || { echo "$case: $tool ended with $status, not 1: $output"; exit 1; }
    grep -qF "'$out': $reason" <<< "$output" || { echo "$case: $tool did not say \"'$out': $reason\": $output"; exit 1; }
    if [ "$case" != folder ] && [ -e "$out" ] && ! cmp -s "$out" "$work/old"; then
      echo "$case: $tool changed the file it failed to replace"; exit 1
    fi
  done <<< "$rows"
}
printf 'the old file\n' > "$work/old"

mkdir "$work/output-is-a-folder"
run_rows folder "$work/output-is-a-folder" "Is a directory"

mkdir "$work/limit"
for tool in $(cut -d'|' -f1 <<< "$rows"); do cp "$work/old" "$work/limit/$tool.out"; done
limited() { (ulimit -f 0; trap '' XFSZ; exec "$@"); }
run_rows limit "$work/limit" "File too large" limited

# A small file system of our own: where mounting is not allowed, these cases are skipped.
mkdir "$work/full" "$work/read-only"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2> /dev/null; then
  mounted+=("$work/full")
  for tool in $(cut -d'|' -f1 <<< "$rows"); do cp "$work/old" "$work/full/$tool.out"; done
  head -c 1M /dev/zero > "$work/full/filler" 2> /dev/null || true
  run_rows full "$work/full" "No space left on device"
  for tool in $(cut -d'|' -f1 <<< "$rows"); do cp "$work/old" "$work/read-only/$tool.out"; done
  mount --bind -o ro "$work/read-only" "$work/read-only" 2> /dev/null && mount -o remount,bind,ro "$work/read-only"
  mounted=("$work/read-only" "${mounted[@]}")
  run_rows read-only "$work/read-only" "Read-only file system"
else
  echo "skipped the full and read-only disks: this test cannot mount a file system here"
fi

# A disk that takes the bytes but cannot write them out: a file system on a loop device whose backing
# file lies on a full file system. Writes and renames succeed, the flush fails: every tool, those whose
# files reach the disk in one flush at the end as well, ends with status 1 and the system's reason.
mkdir "$work/backing" "$work/failing"
if mount -t tmpfs -o size=4m tmpfs "$work/backing" 2> /dev/null; then
  mounted=("$work/backing" "${mounted[@]+"${mounted[@]}"}")
  truncate -s 16M "$work/backing/disk"
  # No journal, and errors leave it writable: each tool meets the failing flush, not a file system
  # turned read-only by the one before.
  if mkfs.ext4 -q -N 64 -O ^has_journal -E lazy_itable_init=0 "$work/backing/disk" 2> /dev/null &&
     mount -o loop,errors=continue "$work/backing/disk" "$work/failing" 2> /dev/null; then
    # The loop device goes with this mount, so it is unmounted before its backing file's.
    mounted=("$work/failing" "${mounted[@]}")
    head -c 8M /dev/zero > "$work/backing/filler" 2> /dev/null || true
    while IFS='|' read -r tool arguments; do
      set +e
      # shellcheck disable=SC2086
      output=$("$tools/$tool" ${arguments//OUT/$work/failing/$tool.out} 2>&1 > /dev/null)
      status=$?
      set -e
      [ "$status" -eq 1 ] || { echo "flush: $tool ended with $status, not 1: $output"; exit 1; }
      grep -qE "No space left on device|Input/output error" <<< "$output" || { echo "flush: $tool did not give the system's reason: $output"; exit 1; }
    done <<< "$rows"
  else
    echo "skipped the disk that cannot flush: this test cannot mount a loop device here"
  fi
fi
echo "write failures: OK"
