# Shared by the end-to-end test scripts; sourced, not run.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Skips the test (exit status 77) when a tool it needs is missing, except in
# CI, which installs every such tool: there a missing one is a failure.
require_tool() {
  command -v "$1" >/dev/null && return 0
  [ "${CI:-}" = true ] && fail "$1 is not installed"
  echo "SKIP: $1 is not installed"
  exit 77
}
