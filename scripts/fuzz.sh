#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (coverage-instrumented, ASan and UBSan) and runs them.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]            replay, then fuzz SECONDS per target (default 20)
#   scripts/fuzz.sh --merge SECONDS [NAME...]      the same, then keep what the run found
#
# Every fuzz/fuzz_NAME.cpp is a target (or only the NAMEs given). Per target:
#   fuzz/corpus/NAME/   the kept corpus, in the repository: seeds, regressions, merged finds
#   fuzz/dict/NAME.dict its libFuzzer dictionary (optional)
#   fuzz/flags/NAME     further libFuzzer flags, one per line, e.g. -max_len=70000 (optional)
#
# Each target first replays every file of its kept corpus once, as a regression run, then fuzzes
# on a scratch copy of it, so an ordinary run never changes the repository. With --merge, the
# inputs of the run that reach code the kept corpus does not are added to it, the smallest first
# (libFuzzer -merge=1, which keeps every file already there). Logs go to build-fuzz/logs/NAME.log;
# a failing input is saved as build-fuzz/NAME-crash-* (or -leak-, -timeout-, -oom-).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$top/build-fuzz"
merge=0
if [ "${1:-}" = "--merge" ]; then
    merge=1
    shift
fi
seconds=${1:-20}
[ $# -gt 0 ] && shift
case "$seconds" in
'' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for f in "$top"/fuzz/fuzz_*.cpp; do
        n=${f##*/fuzz_}
        names+=("${n%.cpp}")
    done
fi
targets=()
for n in "${names[@]}"; do
    [ -f "$top/fuzz/fuzz_$n.cpp" ] || { echo "fuzz.sh: no target fuzz/fuzz_$n.cpp" >&2; exit 2; }
    targets+=("fuzz_$n")
done

CC=clang CXX=clang++ cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DMURMELO_BUILD_FUZZ=ON -DMURMELO_BUILD_TESTS=OFF -DMURMELO_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build_dir" -j2 --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$top/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$build_dir/logs"
failed=0
for n in "${names[@]}"; do
    bin="$build_dir/fuzz/fuzz_$n"
    corpus="$top/fuzz/corpus/$n"
    log="$build_dir/logs/$n.log"
    mkdir -p "$corpus"
    flags=()
    if [ -f "$top/fuzz/flags/$n" ]; then
        while IFS= read -r line; do
            [ -n "$line" ] && flags+=("$line")
        done <"$top/fuzz/flags/$n"
    fi
    dict=()
    [ -f "$top/fuzz/dict/$n.dict" ] && dict=("-dict=$top/fuzz/dict/$n.dict")
    common=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build_dir/$n-")

    # Every kept input, once, whatever its size: the regressions never stop being checked.
    mapfile -t files < <(find "$corpus" -type f | sort)
    : >"$log"
    if [ ${#files[@]} -gt 0 ] &&
        ! "$bin" "${flags[@]}" "${common[@]}" "${files[@]}" >>"$log" 2>&1; then
        echo "fuzz: $n FAILED replaying its corpus (log $log)"; tail -n 40 "$log"
        failed=1
        continue
    fi

    work=$(mktemp -d)
    cp -r "$corpus/." "$work/"
    echo "fuzz: $n: replayed ${#files[@]} inputs; fuzzing for ${seconds}s"
    if ! "$bin" "${flags[@]}" "${dict[@]}" "${common[@]}" -max_total_time="$seconds" \
            -print_final_stats=1 "$work" >>"$log" 2>&1; then
        echo "fuzz: $n FAILED (input saved under $build_dir/$n-*, log $log)"; tail -n 40 "$log"
        failed=1
    else
        grep -a -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 | sed "s/^/fuzz: $n: /" || true
        if [ "$merge" = 1 ]; then
            before=${#files[@]}
            # Only inputs that reach new code are kept, not those that merely run a loop more
            # often (-use_counters=0), so the kept corpus stays small.
            "$bin" "${flags[@]}" -use_counters=0 -merge=1 "$corpus" "$work" >>"$log" 2>&1
            after=$(find "$corpus" -type f | wc -l)
            echo "fuzz: $n: kept corpus $before -> $after inputs"
        fi
    fi
    rm -rf "$work"
done
[ "$failed" = 0 ] && echo "fuzz: every target ran clean"
exit "$failed"
