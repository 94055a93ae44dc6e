#!/usr/bin/env bash
# Times a whole roll-over of a large caller log against plain tools on the
# same file (not run in CI):
#   - the roll-over with a no-op archiver (`true`), the date pinned to the
#     first of a month, against a durable copy of the log (cp, then sync of
#     the copy), since the roll-over's own writes are durable;
#   - against the same trim done with shell tools: grep for the first line of
#     the day, tail into a temporary file, cat back;
#   - the program's peak memory (GNU time's maximum resident set size) for
#     the large log, for a 1 MB log and for a log whose line before the day
#     is 256 MB long (lines are carried whole, in pieces).
# Usage: bench/rollover.sh [LINES]  (default 1000000, about 45 MB)
# TAVRIMEX=path/to/tavrimex uses that binary instead of building one.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
lines=${1:-1000000}
runs=${RUNS:-3}
faketime_lib=$(scripts/faketime-lib.sh)
for tool in /usr/bin/time "$faketime_lib"; do
  [ -e "$tool" ] || { echo "needs $tool (Debian packages time and libfaketime)" >&2; exit 1; }
done

if [ -z "${TAVRIMEX:-}" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIMEX_TESTS=OFF > /dev/null
  cmake --build build-bench --target tavrimex > /dev/null
  TAVRIMEX=$repo/build-bench/tavrimex
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/board"
ln -s "$TAVRIMEX" "$work/bin/tavrimex"
printf 'true\r\n\r\n' > "$work/bin/TAVRIMEX.CFG"

# A caller log of `count` lines of about 45 bytes, CR LF ended, whose first
# line of 1 March 1995 stands at 10 %.
make_log() {
  awk -v n="$1" 'BEGIN {
    day = int(n / 10)
    for (i = 0; i < n; i++) {
      d = i < day ? "02-28-95" : "03-01-95"
      printf "%s (%02d:%02d) CALLER %07d FROM THE TOWN\r\n", d, (i / 60) % 24, i % 60, i
    }
  }' > "$2"
}

calc() { awk "BEGIN { print $1 }"; }

# Seconds of the best of `runs` runs of "$@", each after `prepare`.
best_of() {
  local prepare=$1; shift
  local best=
  for ((r = 0; r < runs; r++)); do
    $prepare
    local start end took
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    took=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$took < $best")" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

fresh_log() { cp "$work/original" "$work/board/CALLER1"; sync "$work/board/CALLER1"; }
fresh_copy() { rm -f "$work/copy"; }

rollover() {
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    tavrimex board/CALLER1 > /dev/null)
}
durable_copy() { cp "$work/original" "$work/copy" && sync "$work/copy"; }
shell_trim() {
  local log=$work/board/CALLER1 first
  first=$(grep -n -m1 '^03-01-95' "$log" | cut -d: -f1)
  tail -n +"$((first - 1))" "$log" > "$work/trim.tmp"
  cat "$work/trim.tmp" > "$log"
  rm -f "$work/trim.tmp"
}
# The same, made as durable as the roll-over: the copy is on the disk before
# the log is emptied, the log before the copy goes.
durable_shell_trim() {
  local log=$work/board/CALLER1 first
  first=$(grep -n -m1 '^03-01-95' "$log" | cut -d: -f1)
  tail -n +"$((first - 1))" "$log" > "$work/trim.tmp"
  sync "$work/trim.tmp"
  cat "$work/trim.tmp" > "$log"
  sync "$log"
  rm -f "$work/trim.tmp"
}

peak_kb() {
  make_log "$1" "$work/original"
  fresh_log
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    /usr/bin/time -f %M tavrimex board/CALLER1 2>&1 > /dev/null | tail -n 1)
}

# Peak memory of a roll-over that carries a line of 256 MB.
long_line_kb() {
  { printf '02-28-95 a\r\n'; head -c $((256 * 1024 * 1024)) /dev/zero | tr '\0' 'x'
    printf '\r\n03-01-95 b\r\n'; } > "$work/original"
  fresh_log
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    /usr/bin/time -f %M tavrimex board/CALLER1 2>&1 > /dev/null | tail -n 1)
}

make_log "$lines" "$work/original"
size=$(stat -c %s "$work/original")
t_roll=$(best_of fresh_log rollover)
t_copy=$(best_of fresh_copy durable_copy)
t_shell=$(best_of fresh_log shell_trim)
t_dshell=$(best_of fresh_log durable_shell_trim)

# The roll-over must have kept exactly the tail: a separator and the lines
# from the one before the first line of the day.
fresh_log; rollover
expected_tail=$(( lines - lines / 10 + 1 ))
[ "$(tail -n +2 "$work/board/CALLER1" | cmp - <(tail -n "$expected_tail" "$work/original") && echo same)" = same ] \
  || { echo "the roll-over did not keep the expected lines" >&2; exit 1; }

big_kb=$(peak_kb "$lines")
small_lines=$(( 1024 * 1024 / (size / lines) ))
small_kb=$(peak_kb "$small_lines")
long_kb=$(long_line_kb)

printf 'log: %d lines, %.1f MB, first line of the day at 10 %%; best of %d runs\n' \
  "$lines" "$(calc "$size / 1048576")" "$runs"
printf '  roll-over (archiver true)   %6.3f s\n' "$t_roll"
printf '  durable copy (cp + sync)    %6.3f s   roll-over / copy       = %.2f (goal <= 2.5)\n' \
  "$t_copy" "$(calc "$t_roll / $t_copy")"
printf '  shell trim (grep tail cat)  %6.3f s   shell trim / roll-over = %.2f (goal >= 1.5)\n' \
  "$t_shell" "$(calc "$t_shell / $t_roll")"
printf '  the same, durable (+ sync)  %6.3f s   durable trim / roll-over = %.2f\n' \
  "$t_dshell" "$(calc "$t_dshell / $t_roll")"
printf '  peak memory: %d KB for %d lines, %d KB for %d lines (1 MB) (goal < 8192, the same)\n' \
  "$big_kb" "$lines" "$small_kb" "$small_lines"
printf '  peak memory: %d KB for a log with a line of 256 MB (goal: the same)\n' "$long_kb"
