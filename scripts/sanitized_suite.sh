#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan) and runs it, the end-to-end tests included; any finding
# aborts the test or the program run that met it, and that test fails.
# libfaketime's preload deadlocks under AddressSanitizer, so this build pins
# the program's clock through TAVRIMEX_TEST_CLOCK instead (tests/pty_run.h).
set -euo pipefail
cd "$(dirname "$0")/.."
# Unoptimised: it builds in half the time, and the suite stays quick.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIMEX_SANITIZE=ON -DTAVRIMEX_WERROR=ON
cmake --build build-asan -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
