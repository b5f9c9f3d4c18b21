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
# each row's options (split as the shell splits words, quotes kept; WORK standing for $work there and in
# MESSAGE) must end with STATUS and print MESSAGE on stderr.
expect_refusals() {
  local status message options
  local -a command=("$@") extra
  while IFS='|' read -r status message options; do
    [ -n "$status" ] || continue
    eval "extra=(${options//WORK/$work})"
    message=${message//WORK/$work}
    expect_status "$status" "${command[@]}" "${extra[@]}" < /dev/null
    grep -qF -- "$message" "$work/stderr" || { echo "no '$message' for: $options"; cat "$work/stderr"; exit 1; }
  done
}
# expect_argument_refusals TOOL COMMAND... reads rows "ARGUMENTS|MESSAGE" from standard input, for tools
# whose arguments stand in order: each row's arguments added to the command must end with status 2 and
# the line "TOOL: MESSAGE" on stderr.
expect_argument_refusals() {
  local tool=$1 arguments message
  shift
  while IFS='|' read -r arguments message; do
    # shellcheck disable=SC2086
    expect_status 2 "$@" $arguments < /dev/null
    grep -qF -- "$tool: $message" "$work/stderr" || { echo "no '$message' for: $arguments"; cat "$work/stderr"; exit 1; }
  done
}
