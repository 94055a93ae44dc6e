#!/usr/bin/env bash
# Builds everything and runs all the tests, after the layer and format checks;
# then the whole suite again under the sanitizers and a short run of each
# fuzz target. `./test.sh --quick` runs the ordinary suite only.
set -euo pipefail
cd "$(dirname "$0")"
quick=false
[ "${1:-}" = --quick ] && quick=true
scripts/deps.sh
scripts/check_layers.sh
scripts/check_format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIMEX_WERROR=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
if ! $quick; then
  scripts/sanitized_suite.sh
  fuzz/run.sh 10
fi
