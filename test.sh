#!/usr/bin/env bash
# Builds everything and runs all the tests, after the layer and format checks.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check_layers.sh
scripts/check_format.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
