# Sourced by the tools' command tests: expect_status STATUS COMMAND... runs the command and fails the
# test, showing what it wrote to stderr, when it ends with another status. Needs $work, a scratch folder.
expect_status() {
  local expected=$1
  shift
  set +e
  "$@" 2> "$work/stderr"
  local status=$?
  set -e
  [ "$status" -eq "$expected" ] || { echo "status $status, not $expected: $*"; cat "$work/stderr"; exit 1; }
}

# expect_refusals COMMAND... reads rows "STATUS|MESSAGE|OPTIONS" from stdin: the command followed by
# each row's options (split as the shell splits words, quotes kept) must end with STATUS and print
# MESSAGE on stderr.
expect_refusals() {
  local status message options
  local -a command=("$@") extra
  while IFS='|' read -r status message options; do
    [ -n "$status" ] || continue
    eval "extra=($options)"
    expect_status "$status" "${command[@]}" "${extra[@]}"
    grep -qF -- "$message" "$work/stderr" || { echo "no '$message' for: $options"; cat "$work/stderr"; exit 1; }
  done
}
