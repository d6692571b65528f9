#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (coverage-instrumented, ASan and UBSan) and runs each one
# on its seed corpus for a while.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build-fuzz"
seconds=${1:-20}

CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMURMELO_BUILD_FUZZ=ON -DMURMELO_BUILD_TESTS=OFF -DMURMELO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

targets=$(cd "$top/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build_dir" -j"$(nproc)" --target $targets

failed=0
for t in $targets; do
    work=$(mktemp -d)
    cp -r "$top/fuzz/corpus/${t#fuzz_}/." "$work/"
    echo "fuzz: $t for ${seconds}s"
    if ! "$build_dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$build_dir/$t-" "$work" >"$work.log" 2>&1; then
        echo "fuzz: $t FAILED (input saved under $build_dir/$t-*)"; tail -n 40 "$work.log"
        failed=1
    fi
    rm -rf "$work" "$work.log"
done
[ "$failed" = 0 ] && echo "fuzz: every target ran clean"
exit "$failed"
