# Shared by the scripts: find out early what is missing and say which
# Debian/Ubuntu package brings it, instead of failing halfway through a build.

die() {
  echo "$*" >&2
  exit 1
}

# require COMMAND PACKAGE [COMMAND PACKAGE ...]
require() {
  local missing=()
  while [ $# -ge 2 ]; do
    command -v "$1" >/dev/null 2>&1 || missing+=("$2")
    shift 2
  done
  if [ ${#missing[@]} -gt 0 ]; then
    die "missing: ${missing[*]} (install with: sudo apt-get install ${missing[*]})"
  fi
}

require_build_tools() {
  require cmake cmake g++ g++ make make
}

require_gtest() {
  local config
  for config in /usr/lib/*/cmake/GTest/GTestConfig.cmake /usr/lib/cmake/GTest/GTestConfig.cmake \
      /usr/local/lib/cmake/GTest/GTestConfig.cmake /usr/local/lib/*/cmake/GTest/GTestConfig.cmake; do
    [ -e "$config" ] && return 0
  done
  die "missing: libgtest-dev (install with: sudo apt-get install libgtest-dev)"
}

jobs() {
  nproc 2>/dev/null || echo 2
}

# configure_and_build DIR [CMAKE OPTION ...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}
