#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, in build-fuzz) and runs each
# for a while under AddressSanitizer and UndefinedBehaviorSanitizer:
#   fuzz/run.sh              10 s each, as CI runs them
#   fuzz/run.sh 600          ten minutes each
#   fuzz/run.sh 60 trim      one target
# The seeds in fuzz/corpus/<target>/ are only read; what the fuzzer adds
# goes to a scratch corpus. A crash or a broken invariant stops that target
# with its input in build-fuzz/crashes/: once mended, keep the input as
# fuzz/corpus/<target>/<what it shows>, and the suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do
    name=$(basename "$source" .cc)
    targets+=("${name%_fuzz}")
  done
fi

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIMEX_FUZZ=ON -DTAVRIMEX_TESTS=OFF -DTAVRIMEX_WERROR=ON > /dev/null
cmake --build build-fuzz -j "$(nproc)"

# Each input writes, syncs and locks files: in memory where the machine
# allows, so that a sync does not flush a real disk thousands of times.
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch/tavrimex-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p build-fuzz/crashes

status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if TMPDIR="$work" "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -dict=fuzz/log.dict -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$target-" \
    "$work/$target" "fuzz/corpus/$target" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
    echo "fuzz $target: $runs inputs in ${seconds} s, $coverage, no crash"
  else
    echo "fuzz $target: FAILED" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
