#!/usr/bin/env bash
# Times the roll-over of large caller logs against plain tools on the same
# files and prints one table (not run in CI). Rounds are interleaved: each
# round runs every contender once, so a busy moment of the machine falls on
# all of them; the table gives medians, and the spread (slowest / fastest
# round) of the roll-over.
#   - the roll-over (archiver `true`, the date pinned to the first of a
#     month, output into a pipe) against a durable copy of the log (cp, then
#     sync of the copy), since the roll-over's own writes are durable;
#   - against the same trim with shell tools made equally durable (grep for
#     the first line of the day, tail into a temporary file, sync, cat back,
#     sync);
#   - the roll-over on a pseudo-terminal (which answers the cursor query)
#     against the pipe;
#   - the disk floor (bench/disk_floor.cc): the roll-over's durable calls
#     alone, in the program's order (bench/durable_steps.h: the journal's
#     nine records, each synced, among them), written from memory, the faster
#     of its two ways of syncing in each round: what any trim as durable
#     costs this disk;
#   - the least roll-over (bench/least_rollover.cc): a small program that
#     reads the log once in pieces of 1 MB, finds the day's first line with
#     a vector filter, and makes the floor's calls; the faster of the two
#     ways in each round;
#   - a real month's log (30 days, the 1st of the new month kept, about 3 %)
#     at 47 MB and at the large size, against the disk floor, the durable
#     copy, and the floor with the reading of the whole log added
#     (bench/read_floor.cc: what every roll-over must do besides, as the
#     day's first line may stand anywhere); at 47 MB also with zip as the
#     archiver, against zip alone making the same archive (its share);
#   - a roll-over of 1 MB with 1 GB of another file's data unwritten on the
#     same file system, against the same roll-over without it;
#   - peak memory (GNU time's maximum resident set size) at 1 MB, at the
#     large log and for a log with one line of 200 MB;
#   - a run on a day that is not the first against trivial C++ programs,
#     all under the same clock preload.
# Usage: bench/rollover.sh
#   ROUNDS (default 5) rounds at 47 MB (1M lines, the day at 10 %),
#   BIG_ROUNDS (default 3) at 470 MB (10M lines; BIG_LINES changes it),
#   SMALL_ROUNDS (default 30) for the run that is not on the first,
#   MONTH_ROUNDS (default ROUNDS) and BIG_MONTH_ROUNDS (default BIG_ROUNDS)
#   for the real month, DIRTY_ROUNDS (default 5) for the unwritten data.
# TAVRIMEX=path/to/tavrimex uses that binary instead of building one.
# Needs about 3 GB free under TMPDIR (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
rounds=${ROUNDS:-5}
big_rounds=${BIG_ROUNDS:-3}
small_rounds=${SMALL_ROUNDS:-30}
month_rounds=${MONTH_ROUNDS:-$rounds}
big_month_rounds=${BIG_MONTH_ROUNDS:-$big_rounds}
dirty_rounds=${DIRTY_ROUNDS:-5}
big_lines=${BIG_LINES:-10000000}
faketime_lib=$(scripts/faketime-lib.sh)
for tool in /usr/bin/time "$faketime_lib" python3 c++ zip; do
  command -v "$tool" > /dev/null || [ -e "$tool" ] ||
    { echo "needs $tool (Debian packages time, libfaketime, python3, g++, zip)" >&2; exit 1; }
done
timed=$repo/bench/timed.py

if [ -z "${TAVRIMEX:-}" ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIMEX_TESTS=OFF > /dev/null
  cmake --build build-bench --target tavrimex > /dev/null
  TAVRIMEX=$repo/build-bench/tavrimex
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/board"
ln -s "$TAVRIMEX" "$work/bin/tavrimex"
printf 'true\r\n\r\n' > "$work/bin/TAVRIMEX.CFG"
# The same program beside a configuration of zip, as the zip set-up has it.
mkdir "$work/bin-zip"
ln -s "$TAVRIMEX" "$work/bin-zip/tavrimex"
printf 'zip\r\n-q -j -T\r\n' > "$work/bin-zip/TAVRIMEX.CFG"
# And beside an archiver that writes its archive into the log's folder, as
# every set-up does (the archiver `true` writes none, so the run syncs the
# whole file system).
mkdir "$work/bin-cp"
ln -s "$TAVRIMEX" "$work/bin-cp/tavrimex"
printf '%s\r\n\r\n' "sh -c 'cp -- \"\$2\" \"\$1\"' cp" > "$work/bin-cp/TAVRIMEX.CFG"
# Trivial C++ programs: one that writes a line through std::cout (so it
# loads the C++ library, as the program does) and an empty main.
printf '#include <iostream>\nint main() { std::cout << "trivial\\n"; }\n' > "$work/trivial.cc"
c++ -O2 -o "$work/trivial" "$work/trivial.cc"
printf 'int main() { return 0; }\n' > "$work/empty.cc"
c++ -O2 -o "$work/empty" "$work/empty.cc"
c++ -O2 -std=c++20 -pthread -o "$work/disk_floor" "$repo/bench/disk_floor.cc"
c++ -O2 -std=c++20 -o "$work/read_floor" "$repo/bench/read_floor.cc"
c++ -O2 -std=c++20 -pthread -o "$work/least_rollover" "$repo/bench/least_rollover.cc"

# A caller log of `count` lines of 47 bytes, CR LF ended, whose first line
# of 1 March 1995 stands at 10 %.
make_log() {
  awk -v n="$1" 'BEGIN {
    day = int(n / 10)
    for (i = 0; i < n; i++) {
      d = i < day ? "02-28-95" : "03-01-95"
      printf "%s (%02d:%02d) CALLER %07d FROM THE TOWN\r\n", d, (i / 60) % 24, i % 60, i
    }
  }' > "$2"
}

# A real month's log of `count` lines of 47 bytes over 30 days, the last of
# them 1 March 1995; the number of lines its roll-over keeps (the day's and
# the one before) goes into `out`.kept.
make_month_log() {
  awk -v n="$1" -v kept="$2.kept" 'BEGIN {
    for (i = 0; i < n; i++) {
      day = int(i * 30 / n)
      if (day == 29 && first == "") first = i
      d = day == 0 ? "01-31-95" : (day < 29 ? sprintf("02-%02d-95", day) : "03-01-95")
      printf "%s (%02d:%02d) CALLER %07d FROM THE TOWN\r\n", d, (i / 60) % 24, i % 60, i
    }
    print n - first + 1 > kept
  }' > "$2"
}

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f", hi / lo }'; }

log=$work/board/CALLER1
# Each contender starts with nothing left to write from the one before, and
# with the folder's journal empty: the roll-over's last record says which
# month the log was rolled for, and the floor's records are no journal's.
fresh_log() { cp "$1" "$log"; : > "$work/board/TAVRIMEX.LCK"; sync; }

# Prints the seconds of one run of the program on the board, in `mode`
# (--pipe or --pty), on `date`.
run_program() {
  local mode=$1 date=$2; shift 2
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="$date" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC TERM=xterm LANG=C.UTF-8 \
    "$timed" "$mode" "$@")
}
rollover() { run_program "$1" "1995-03-01 00:05:12" tavrimex board/CALLER1; }
# With the configuration of bin-$1 (zip, cp); the archive goes afterwards.
rollover_with() {
  (cd "$work" && PATH="$work/bin-$1:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC TERM=xterm LANG=C.UTF-8 \
    "$timed" --pipe tavrimex board/CALLER1)
  rm -f "$work/board/0295C001" "$work/board/0295C001.zip"
}
zip_alone() {
  "$timed" --pipe zip -q -j -T "$work/alone" "$1"
  rm -f "$work/alone.zip"
}
# The same on the machine's own clock: libfaketime's wrapper costs the
# program each time it reads the clock, which the trivial programs never do.
run_unpinned() {
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" TZ=UTC TERM=xterm LANG=C.UTF-8 \
    "$timed" --pipe "$@")
}

# The least roll-over of the log, the faster of its two ways; each must
# leave the log the roll-over left (`new`).
least_rollover() {
  local way times=()
  for way in --steady --steps; do
    fresh_log "$1"; times+=("$("$timed" --pipe "$work/least_rollover" "$way" "$log" 03-01-95)")
    cmp -s "$log" "$2" || { echo "the least roll-over did not write the new log" >&2; exit 1; }
  done
  printf '%s\n' "${times[@]}" | sort -g | head -n 1
}

durable_copy() {
  rm -f "$work/copy"
  "$timed" --pipe sh -c 'cp "$1" "$2" && sync "$2"' sh "$1" "$work/copy"
  rm -f "$work/copy"
}

# The shell's trim, as durable as the roll-over: the copy is on the disk
# before the log is emptied, the log before the copy goes.
durable_shell_trim() {
  "$timed" --pipe sh -c '
    first=$(grep -n -m1 "^03-01-95" "$1" | cut -d: -f1)
    tail -n +"$((first - 1))" "$1" > "$2" && sync "$2"
    cat "$2" > "$1" && sync "$1" && rm -f "$2"' sh "$log" "$work/trim.tmp"
}

# One round for the log `original`: each contender once, into files named
# after them.
round() {
  local original=$1 tag=$2
  fresh_log "$original"; rollover --pipe >> "$work/$tag.roll"
  cmp -s <(tail -n +2 "$log") <(tail -n "$3" "$original") ||
    { echo "the roll-over did not keep the expected lines" >&2; exit 1; }
  [ -e "$work/$tag.new" ] || cp "$log" "$work/$tag.new"
  local way floors=()
  for way in --steady --steps; do
    fresh_log "$original"; floors+=("$("$work/disk_floor" "$way" "$work/$tag.new" "$log")")
    cmp -s "$log" "$work/$tag.new" || { echo "the disk floor did not write the new log" >&2; exit 1; }
  done
  printf '%s\n' "${floors[@]}" | sort -g | head -n 1 >> "$work/$tag.floor"
  least_rollover "$original" "$work/$tag.new" >> "$work/$tag.least"
  sync; durable_copy "$original" >> "$work/$tag.copy"
  fresh_log "$original"; durable_shell_trim >> "$work/$tag.shell"
  fresh_log "$original"; rollover --pty >> "$work/$tag.pty"
}

# One round of a real month: the roll-over, the floor, the durable copy;
# with zip when `zip` is given, against zip alone.
month_round() {
  local original=$1 tag=$2 with_zip=${3:-}
  fresh_log "$original"; rollover --pipe >> "$work/$tag.roll"
  cmp -s <(tail -n +2 "$log") <(tail -n "$(cat "$original.kept")" "$original") ||
    { echo "the roll-over did not keep the month's last day" >&2; exit 1; }
  [ -e "$work/$tag.new" ] || cp "$log" "$work/$tag.new"
  local way floors=()
  for way in --steady --steps; do
    fresh_log "$original"; floors+=("$("$work/disk_floor" "$way" "$work/$tag.new" "$log")")
  done
  printf '%s\n' "${floors[@]}" | sort -g | head -n 1 >> "$work/$tag.floor"
  least_rollover "$original" "$work/$tag.new" >> "$work/$tag.least"
  fresh_log "$original"; "$work/read_floor" "$log" >> "$work/$tag.read"
  sync; durable_copy "$original" >> "$work/$tag.copy"
  if [ -n "$with_zip" ]; then
    fresh_log "$original"; rollover_with zip >> "$work/$tag.zip"
    sync; zip_alone "$original" >> "$work/$tag.zipalone"
  fi
}

# One round of the roll-over of `original` (its archive made by cp into the
# log's folder) with and without 1 GB of another file's data unwritten on
# the same file system.
dirty_round() {
  local original=$1
  fresh_log "$original"; rollover_with cp >> "$work/clean.roll"
  fresh_log "$original"
  head -c $((1024 * 1024 * 1024)) /dev/zero > "$work/unwritten"
  rollover_with cp >> "$work/dirty.roll"
  rm -f "$work/unwritten"; sync
}

peak_kb() {
  fresh_log "$1"
  (cd "$work" && PATH="$work/bin:/usr/bin:/bin" LD_PRELOAD=$faketime_lib \
    FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 TZ=UTC \
    /usr/bin/time -f %M tavrimex board/CALLER1 2>&1 > /dev/null | tail -n 1)
}

make_log 1000000 "$work/log47"
make_log "$big_lines" "$work/log470"
make_log 22310 "$work/log1"
for ((r = 0; r < rounds; r++)); do round "$work/log47" 47 900001; done
for ((r = 0; r < big_rounds; r++)); do round "$work/log470" 470 $((big_lines - big_lines / 10 + 1)); done
rm -f "$work/log470"
make_month_log 1000000 "$work/month47"
make_month_log "$big_lines" "$work/month470"
make_month_log 22310 "$work/month1"
for ((r = 0; r < month_rounds; r++)); do month_round "$work/month47" m47 zip; done
for ((r = 0; r < big_month_rounds; r++)); do month_round "$work/month470" m470; done
rm -f "$work/month470" "$work/month47"
for ((r = 0; r < dirty_rounds; r++)); do dirty_round "$work/month1"; done
make_log "$big_lines" "$work/log470"

# The run on 2 March: it shows the dates and leaves the log alone.
fresh_log "$work/log1"
for ((r = 0; r < small_rounds; r++)); do
  run_program --pipe "1995-03-02 00:05:12" tavrimex board/CALLER1 >> "$work/other.day"
  run_program --pipe "1995-03-02 00:05:12" "$work/trivial" >> "$work/trivial.run"
  run_program --pipe "1995-03-02 00:05:12" "$work/empty" >> "$work/empty.run"
  if [ "$(date +%d)" != 01 ]; then
    run_unpinned tavrimex board/CALLER1 >> "$work/other.day.unpinned"
    run_unpinned "$work/trivial" >> "$work/trivial.unpinned"
  fi
done

small_kb=$(peak_kb "$work/log1")
big_kb=$(peak_kb "$work/log470")
rm -f "$work/log470" "$work/log47" "$work"/*.new
{ printf '02-28-95 a\r\n'; head -c $((200 * 1024 * 1024)) /dev/zero | tr '\0' 'x'
  printf '\r\n03-01-95 b\r\n'; } > "$work/long"
long_kb=$(peak_kb "$work/long")

m() { median < "$work/$1"; }
row() {  # tag size; nothing when the log had no rounds
  local roll copy shell pty floor least
  [ -s "$work/$1.roll" ] || return 0
  roll=$(m "$1.roll"); copy=$(m "$1.copy"); shell=$(m "$1.shell"); pty=$(m "$1.pty")
  floor=$(m "$1.floor"); least=$(m "$1.least")
  printf '| %s | %d | %.3f (%s) | %.3f | %.2f | %.3f | %.2f | %.3f | %.3f | %.3f (%s) | %.2f | %.2f | %.2f | %.3f | %.2f | %.2f |\n' \
    "$2" "$(wc -l < "$work/$1.roll")" "$roll" "$(spread < "$work/$1.roll")" "$copy" \
    "$(calc "$roll / $copy")" "$shell" "$(calc "$shell / $roll")" "$pty" "$(calc "$pty / $roll")" \
    "$floor" "$(spread < "$work/$1.floor")" "$(calc "$floor / $copy")" "$(calc "$shell / $floor")" \
    "$(calc "$roll / $floor")" "$least" "$(calc "$least / $floor")" "$(calc "$roll / $least")"
}
echo "| log | rounds | roll-over s (spread) | durable copy s | roll-over / copy (<= 1.8) | durable shell trim s | shell / roll-over (>= 2) | pty s | pty / pipe (<= 1.05) | disk floor s (spread) | floor / copy | shell / floor | roll-over / floor | least roll-over s | least / floor | roll-over / least (<= 1.05) |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
row 47 "47 MB"
row 470 "$(calc "$big_lines * 47 / 1000000") MB"
other=$(m other.day); trivial=$(m trivial.run); empty=$(m empty.run)
printf '\nnot the first (%d rounds): %.4f s (spread %s); trivial C++ program (std::cout) %.4f s (spread %s), ratio %.2f (<= 1.05); empty main %.4f s, ratio %.2f\n' \
  "$small_rounds" "$other" "$(spread < "$work/other.day")" "$trivial" "$(spread < "$work/trivial.run")" \
  "$(calc "$other / $trivial")" "$empty" "$(calc "$other / $empty")"
if [ -s "$work/other.day.unpinned" ]; then
  other=$(m other.day.unpinned); trivial=$(m trivial.unpinned)
  printf 'not the first, on the real clock (today): %.4f s (spread %s); trivial C++ program %.4f s (spread %s), ratio %.2f (<= 1.05)\n' \
    "$other" "$(spread < "$work/other.day.unpinned")" "$trivial" "$(spread < "$work/trivial.unpinned")" \
    "$(calc "$other / $trivial")"
fi
month_row() {  # tag size
  local roll floor copy read least
  [ -s "$work/$1.roll" ] || return 0
  roll=$(m "$1.roll"); floor=$(m "$1.floor"); copy=$(m "$1.copy"); read=$(m "$1.read")
  least=$(m "$1.least")
  printf '| %s | %d | %.3f (%s) | %.3f (%s) | %.2f | %.3f (%s) | %.2f | %.2f | %.3f | %.2f | %.3f | %.2f |' "$2" \
    "$(wc -l < "$work/$1.roll")" "$roll" "$(spread < "$work/$1.roll")" "$floor" \
    "$(spread < "$work/$1.floor")" "$(calc "$roll / $floor")" "$least" \
    "$(spread < "$work/$1.least")" "$(calc "$least / $floor")" "$(calc "$roll / $least")" \
    "$copy" "$(calc "$roll / $copy")" "$read" "$(calc "$roll / ($floor + $read)")"
  if [ -s "$work/$1.zip" ]; then
    local with_zip alone
    with_zip=$(m "$1.zip"); alone=$(m "$1.zipalone")
    printf ' %.3f | %.3f | %.0f %% |\n' "$with_zip" "$alone" "$(calc "100 * $alone / $with_zip")"
  else
    printf ' | | |\n'
  fi
}
echo
echo "| real month | rounds | roll-over s (spread) | disk floor s (spread) | roll-over / floor (<= 1.5 at 47 MB, <= 1.25 at 470 MB) | least roll-over s (spread) | least / floor | roll-over / least | durable copy s | roll-over / copy | reading the log s | roll-over / (floor + reading) | roll-over with zip s | zip alone s | zip's share |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
month_row m47 "47 MB"
month_row m470 "$(calc "$big_lines * 47 / 1000000") MB"
if [ -s "$work/clean.roll" ]; then
  clean=$(m clean.roll); dirty=$(m dirty.roll)
  printf '\n1 MB roll-over (%d rounds): %.4f s (spread %s); with 1 GB of another file unwritten %.4f s (spread %s), ratio %.2f (<= 1.2)\n' \
    "$dirty_rounds" "$clean" "$(spread < "$work/clean.roll")" "$dirty" "$(spread < "$work/dirty.roll")" \
    "$(calc "$dirty / $clean")"
fi
printf 'peak memory KB (< 8192): 1 MB log %d, %s MB log %d, one line of 200 MB %d\n' \
  "$small_kb" "$(calc "$big_lines * 47 / 1000000")" "$big_kb" "$long_kb"
