#!/usr/bin/env bash
# Times a real month's roll-over end to end with a real archiver, side by
# side with what a sysop would use instead (not run in CI): interleaved
# rounds, medians, the log restored and synced before each contender.
#   - the roll-over with the shipped gzip guard (archivers/archive-gzip:
#     gzip -6, its stream checked while it is written, the archive named
#     only then; the program's own journal and syncs);
#   - logrotate's copytruncate with compress at the same gzip level (which
#     neither checks its archive nor keeps the day's lines), then a sync of
#     the file system, as its archive is not made durable otherwise.
# Usage: bench/end_to_end.sh   (LINES, default 10000000: about 470 MB;
#   ROUNDS, default 3). Needs logrotate, gzip and libfaketime.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
lines=${LINES:-10000000}
rounds=${ROUNDS:-3}
command -v logrotate > /dev/null || { echo "logrotate is not installed" >&2; exit 77; }
cmake --build build --target tavrimex > /dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-e2e-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/board" "$work/rotate"
ln -s "$repo/build/tavrimex" "$work/bin/tavrimex"
printf '%s\r\n\r\n' "$repo/archivers/archive-gzip" > "$work/bin/TAVRIMEX.CFG"
faketime_lib=$("$repo/scripts/faketime-lib.sh")

# The month: 30 days of 47-byte lines, the last day 1 March 1995.
awk -v n="$lines" 'BEGIN {
  for (i = 0; i < n; i++) {
    day = int(i * 30 / n)
    d = day == 0 ? "01-31-95" : (day < 29 ? sprintf("02-%02d-95", day) : "03-01-95")
    printf "%s (%02d:%02d) CALLER %07d FROM THE TOWN\r\n", d, (i / 60) % 24, i % 60, i
  }
}' > "$work/month"
echo "log: $(stat -c %s "$work/month") bytes"

cat > "$work/rotate.conf" << EOF
$work/rotate/CALLER1 {
  copytruncate
  compress
  compresscmd /bin/gzip
  compressoptions -6
  rotate 1
  nodelaycompress
  missingok
}
EOF

fresh() {  # folder
  rm -rf "${1:?}"/*
  cp "$work/month" "$1/CALLER1"
  sync
}
seconds() { /usr/bin/time -f %e -o "$work/time" "$@" > /dev/null 2>&1 || true; cat "$work/time"; }

tavrimex_times=() rotate_times=()
for ((r = 0; r < rounds; r++)); do
  fresh "$work/board"
  tavrimex_times+=("$(cd "$work" && seconds env LD_PRELOAD="$faketime_lib" \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    PATH="$work/bin:/usr/bin:/bin" tavrimex board/CALLER1)")
  [ -s "$work/board/0295C001.gz" ] || { echo "the roll-over made no archive" >&2; exit 1; }
  rm -f "$work/rotate.state"
  fresh "$work/rotate"
  rotate_times+=("$(seconds sh -c "logrotate -f -s '$work/rotate.state' '$work/rotate.conf' && sync -f '$work/rotate'")")
  [ -s "$work/rotate/CALLER1.1.gz" ] || { echo "logrotate made no archive" >&2; exit 1; }
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
t=$(median "${tavrimex_times[@]}")
l=$(median "${rotate_times[@]}")
printf 'roll-over with the gzip guard: %s s (rounds: %s)\n' "$t" "${tavrimex_times[*]}"
printf 'logrotate copytruncate + compress: %s s (rounds: %s)\n' "$l" "${rotate_times[*]}"
awk -v t="$t" -v l="$l" 'BEGIN { printf "roll-over / logrotate: %.2f (<= 1.0 wanted)\n", t / l }'
