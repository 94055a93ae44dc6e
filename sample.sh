#!/usr/bin/env bash
# Rolls the bundled sample board over on 1 March 1995: builds the program,
# copies sample/board to a scratch folder, installs the program there beside
# its TAVRIMEX.CFG, runs it for each node as the board's nightly event would
# (the date pinned with libfaketime) and shows what it left behind.
# BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")"
repo=$(pwd)
build=${BUILD_DIR:-build}
./scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --target tavrimex

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-sample-XXXXXX")
cp -r sample/board/. "$scratch"
ln -s "$repo/$build/tavrimex" "$scratch/BBS/tavrimex"
cd "$scratch"

export PATH="$scratch/BBS:$PATH"
faketime_lib=$("$repo/scripts/faketime-lib.sh")
export LD_PRELOAD=$faketime_lib
export FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC

status=0
for node in 1 2; do
  echo "== tavrimex BBS/MAIN/CALLER$node BBS/LOGS/CALLS.SAV"
  tavrimex "BBS/MAIN/CALLER$node" BBS/LOGS/CALLS.SAV || { echo "exit code $?"; status=1; }
done
unset LD_PRELOAD FAKETIME

show() {
  echo "== $1"
  tr -d '\r' < "$1"
}
echo
show BBS/MAIN/CALLER1
show BBS/MAIN/CALLER2
for archive in BBS/MAIN/*.zip; do
  echo "== $archive"
  unzip -l "$archive"
done
[ -e BBS/LOGS/CALLS.SAV ] && echo "== BBS/LOGS/CALLS.SAV is still there" || echo "== BBS/LOGS/CALLS.SAV deleted"
[ -e BBS/TAVRIMEX.ERR ] && show BBS/TAVRIMEX.ERR
echo
echo "The sample board is in $scratch"
exit $status
