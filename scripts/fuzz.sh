#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/, replays the committed corpus of each
# (fuzz/corpus/<target>/), then fuzzes each for a bounded time (FUZZ_SECONDS, default 20).
# A crash, a sanitizer report, a leak, an input slower than 10 seconds or more than 2 GB of
# memory fails the script; the input that did it is kept in build-fuzz/findings/.
#
#   scripts/fuzz.sh [TARGET...]     (default: every target)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-fuzz"
seconds="${FUZZ_SECONDS:-20}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(hive_fuzzer reg_import_fuzzer stored_description_fuzzer practice_csv_fuzzer)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVINA_WERROR=ON \
    -DDORVINA_FUZZ=ON >/dev/null
cmake --build "$build" --parallel --target "${targets[@]}"

findings="$build/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
for target in "${targets[@]}"; do
    # The hive targets take inputs up to 1 MiB, so that keys hundreds of levels deep and keys of
    # thousands of subkeys and values are within reach; the others keep libFuzzer's default.
    limits=()
    case "$target" in
    hive_fuzzer | reg_import_fuzzer) limits=(-max_len=1048576) ;;
    esac
    exe=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
    [ -n "$exe" ] || { echo "fuzz.sh: $target was not built" >&2; exit 1; }
    corpus="$top/fuzz/corpus/$target"
    [ -d "$corpus" ] || { echo "fuzz.sh: no corpus $corpus" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    echo "== $target: replaying $(find "$corpus" -type f | wc -l) inputs"
    "$exe" -runs=0 -timeout=10 -rss_limit_mb=2048 ${limits[@]+"${limits[@]}"} -artifact_prefix="$findings/$target-" "$corpus" \
        >"$work/replay.log" 2>&1 || { cat "$work/replay.log" >&2; exit 1; }
    echo "== $target: fuzzing for ${seconds}s"
    # New inputs go to the temporary folder, so that the committed corpus stays as it is.
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 ${limits[@]+"${limits[@]}"} -print_final_stats=1 \
        -artifact_prefix="$findings/$target-" "$work" "$corpus" >"$work/fuzz.log" 2>&1 ||
        { tail -n 60 "$work/fuzz.log" >&2; exit 1; }
    grep -E '^stat::number_of_executed_units|^Done' "$work/fuzz.log" || true
    rm -rf "$work"
    trap - EXIT
done
echo "fuzz.sh: no findings"
