#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs every test there. Any report of either sanitizer fails its test:
# UBSan does not recover, ASan stops at the first error and LeakSanitizer fails a test that
# leaks. scripts/lsan.supp names the leaks of system libraries (fontconfig, X11) that no
# code of ours can free.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-sanitize"
# GCC 12 gives false maybe-uninitialized warnings inside std::variant when the sanitizers'
# checks are inlined; the ordinary build keeps that warning.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVINA_WERROR=ON -DDORVINA_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized >/dev/null
cmake --build "$build" --parallel
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
