# Shared by the scripts: find out early what is missing and install it from
# Debian's packages (or say the exact command), instead of failing halfway
# through a build.

die() {
  echo "$*" >&2
  exit 1
}

# The packages every script may need, by what needs them.
BUILD_PACKAGES=(build-essential cmake)
TEST_PACKAGES=(build-essential cmake git libgtest-dev clang-format clang libclang-rt-dev
               crashmail binkd util-linux lintian man-db dpkg-dev file acl)

# ensure_packages PACKAGE...: installs the Debian packages that are missing,
# with apt-get as root or through sudo otherwise, and says what it installs.
# Services a package would start (binkd's daemon) are held off while it
# installs: the tests start their own.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  command -v apt-get >/dev/null 2>&1 ||
    die "missing: ${missing[*]}, and no apt-get here to install them with"
  local sudo=()
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null 2>&1 ||
      die "missing: ${missing[*]} (install with: apt-get install ${missing[*]}, as root)"
    sudo=(sudo)
  fi
  echo "== installing: ${missing[*]}"
  local policy=/usr/sbin/policy-rc.d made_policy=
  if [ ! -e "$policy" ]; then
    # Gone again however this ends: apt failing, die, an interrupt.
    trap "${sudo[*]} rm -f $policy" EXIT
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null &&
      "${sudo[@]}" chmod 755 "$policy" && made_policy=1
  fi
  local status=0
  { "${sudo[@]}" apt-get update -q >/dev/null &&
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
      "${missing[@]}" >/dev/null; } || status=$?
  if [ -n "$made_policy" ]; then
    "${sudo[@]}" rm -f "$policy"
    trap - EXIT
  fi
  [ $status -eq 0 ] ||
    die "could not install: ${missing[*]} (try: ${sudo[*]}${sudo:+ }apt-get install ${missing[*]})"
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

parallel_jobs() {
  nproc 2>/dev/null || echo 2
}

# configure_and_build DIR [CMAKE OPTION ...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$(parallel_jobs)"
}

# run_tests DIR: every test of a build, then each test that skipped itself
# with the reason it gave, which ctest's summary leaves out.
run_tests() {
  local dir=$1
  ctest --test-dir "$dir" --output-on-failure -j "$(parallel_jobs)"
  skip_reasons "$dir"
}

# skip_reasons DIR: "  Suite.Test: reason" for each test the last ctest run
# of DIR skipped.
skip_reasons() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '
    /: Skipped$/ { reason = ""; reading = 1; next }
    reading && /^\[  SKIPPED \] / {
      name = $4
      printf "  %s: %s\n", name, reason
      reading = 0
      next
    }
    reading && NF > 0 { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$log" | sort | {
    mapfile -t lines
    if [ ${#lines[@]} -gt 0 ]; then
      echo "Skipped, and why:"
      printf '%s\n' "${lines[@]}"
    fi
  }
}
