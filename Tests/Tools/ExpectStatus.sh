# Sourced by the tools' command tests, which set `work` to their scratch folder first.
# expect_status STATUS COMMAND...: runs the command and fails the test, showing what it wrote on
# stderr, unless it ends with STATUS.
expect_status() {
  local expected=$1
  shift
  set +e
  "$@" 2> "$work/stderr"
  local status=$?
  set -e
  [ "$status" -eq "$expected" ] || { echo "status $status, not $expected: $*"; cat "$work/stderr"; exit 1; }
}
