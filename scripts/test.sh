#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine and runs the whole test suite, built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build-test"

"$top/scripts/setup.sh" --build-dir "$build_dir" --sanitize

# The code's layout is the committed .clang-format's.
"$top/scripts/check-format.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 600

# Every input from outside: each target replays its kept corpus (the regressions), then fuzzes
# briefly from it.
"$top/scripts/fuzz.sh" 15

# What ships: the two Debian packages, built in Release from the programs alone (build-pkg),
# unpacked and checked: files, desktop entry, metainfo, systemd unit, lintian.
"$top/scripts/check-packages.sh" "$top/build-pkg"
