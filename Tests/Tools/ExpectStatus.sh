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
