#!/usr/bin/env bash
# Kills the program at system call after system call of a roll-over, then
# follows each cut-off with what comes next on a board, each from the state
# it left: the same node again that day; another node of the folder first,
# then this one; callers logged, then the next day's run. It checks what a
# sysop relies on: the log ends as exactly the rolled log (with the callers
# logged since behind it), the archive holds the original log byte for byte,
# no CALLER.$$$ and no temporary copy are left, the archiver has not run
# over a changed log, the other node's log is its own, and a run after that
# changes nothing.
#
# --case archiver sweeps the archiver's stage instead, from the fork of the
# archiver to the publication of the copy, with kills of the run alone, of
# the run with the archiver's tree, and inside the archiver, each followed
# by six ways the board goes on and the next month's roll-over: see
# scripts/archiver_stage.sh. --kills picks among "run tree archiver".
#
# One traced run lists the program's own system calls in order; point i is
# then the k-th call of its kind (strace counts injections per call and per
# process), and the program gets SIGKILL there. Its children (the shell and
# the archiver) are ended with it, as a crash of the machine would end them.
#
#   scripts/crash_sweep.sh [--binary PATH] [--case trim|fresh|archiver|all]
#                          [--step N] [--first N] [--last N] [--nested M]
#                          [--kills "run tree archiver"] [--verbose]
#
# --step N tries every N-th point (1: every one); all is trim and fresh. --nested M also kills the
# run that recovers, at every M-th of its own calls, wherever the first kill
# left a CALLER.$$$. Prints the figures and exits with 1 when any point
# failed, 77 when strace or faketime is missing or cannot trace.
set -euo pipefail
when="1995-03-01 00:05:12"
source "$(dirname "$0")/sweep_common.sh"
source "$(dirname "$0")/archiver_stage.sh"
sweep_pin_clock "$@"
repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$repo/build/tavrimex
cases=all
step=1
first=1
last=0
nested=0
verbose=0
while [ $# -gt 0 ]; do
  case $1 in
    --binary) binary=$2; shift ;;
    --case) cases=$2; shift ;;
    --step) step=$2; shift ;;
    --first) first=$2; shift ;;
    --last) last=$2; shift ;;
    --nested) nested=$2; shift ;;
    --kills) stage_kills=$2; shift ;;
    --verbose) verbose=1 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$cases" = all ] && cases="trim fresh"

command -v faketime > /dev/null || { echo "faketime is not installed" >&2; exit 77; }
sweep_setup tavrimex-sweep
printf '%s\r\n\r\n' "$scratch/bin/arch" > "$scratch/bin/TAVRIMEX.CFG"

# The logs of the two cases and what a roll-over makes of them.
make_case() {
  local kind=$1 out=$2
  mkdir -p "$out"
  if [ "$kind" = trim ]; then
    sweep_trim_case "$out" 40 40
  else
    sweep_fresh_case "$out"
  fi
}

fresh_board() {
  sweep_fresh_board "$1"
}


# A run killed at the k-th call of kind $1, in a session of its own so that
# whatever it started ends with it (the archiver's tree is a process group
# of its own in that session); with a third argument, the run alone,
# its children left to end by themselves, which is waited for. Gives 0 when
# it was killed there.
run_killed() {
  local name=$1 k=$2 alone=${3:-} pid
  (
    cd "$scratch/work"
    exec setsid "${run_env[@]}" strace -qq -o "$scratch/killed" -e trace="$name" \
      -e inject="$name:signal=KILL:when=$k" tavrimex "${args[@]}" > "$scratch/report" 2>&1
  ) &
  pid=$!
  { wait "$pid"; } 2> /dev/null || true
  if [ -n "$alone" ]; then wait_session "$pid"; else end_session "$pid"; fi
  grep -q 'killed by SIGKILL' "$scratch/killed"
}

# The program's own calls, in order, in a run on the board as it stands (on
# a copy of it): one name a line in `calls`.
list_calls() {
  rm -rf "$scratch/listing"
  cp -a "$scratch/work" "$scratch/listing"
  (cd "$scratch/listing" && "${run_env[@]}" strace -qq -o "$scratch/trace" tavrimex "${args[@]}" \
    > /dev/null 2>&1) || true
  mapfile -t calls < <(sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' "$scratch/trace")
}

# The same, made on the board itself (the journal binds its log by the
# inode, which a copy would not have); the caller puts the board back.
list_calls_in_place() {
  (cd "$scratch/work" && "${run_env[@]}" strace -qq -o "$scratch/trace" tavrimex "${args[@]}" \
    > /dev/null 2>&1) || true
  mapfile -t calls < <(sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' "$scratch/trace")
}

# Point i of `calls`: the name of its call and which call of that name it is.
point_of() {
  local i=$1 j n=0
  point_name=${calls[i - 1]}
  for ((j = 0; j < i; j++)); do [ "${calls[j]}" = "$point_name" ] && n=$((n + 1)); done
  point_k=$n
}

total_points=0
total_killed=0
total_failures=0
for kind in $cases; do
  [ "$kind" = archiver ] && continue
  make_case "$kind" "$scratch/$kind"
  fresh_board "$scratch/$kind"
  list_calls
  [ "${#calls[@]}" -gt 0 ] || { echo "$kind: the traced run failed" >&2; exit 1; }
  first_calls=("${calls[@]}")
  count=${#first_calls[@]}
  end=$count
  [ "$last" -gt 0 ] && [ "$last" -lt "$end" ] && end=$last
  points=0 killed=0 failures=0 nested_points=0
  for ((i = first; i <= end; i += step)); do
    calls=("${first_calls[@]}")
    point_of "$i"
    name=$point_name k=$point_k
    points=$((points + 1))
    fresh_board "$scratch/$kind"
    was_killed=0
    run_killed "$name" "$k" && was_killed=1
    killed=$((killed + was_killed))
    board=$scratch/work/board
    log_changed=0
    cmp -s "$board/CALLER1" "$scratch/$kind/original" || log_changed=1
    # Cut off again while it recovers: each point of the recovering run.
    if [ "$nested" -gt 0 ] && [ -e "$board/CALLER.\$\$\$" ]; then
      rm -rf "$scratch/snapshot"
      cp -a "$board" "$scratch/snapshot"
      list_calls_in_place
      restore_board "$scratch/snapshot" "$board"
      for ((j = 1; j <= ${#calls[@]}; j += nested)); do
        point_of "$j"
        restore_board "$scratch/snapshot" "$board"
        run_killed "$point_name" "$point_k" || true
        nested_points=$((nested_points + 1))
        if ! problem=$(check_follow_ups "$kind" "$log_changed"); then
          failures=$((failures + 1))
          echo "$kind: point $i ($name #$k), then $j ($point_name #$point_k): $problem"
        fi
      done
      restore_board "$scratch/snapshot" "$board"
    fi
    if ! problem=$(check_follow_ups "$kind" "$log_changed"); then
      failures=$((failures + 1))
      echo "$kind: point $i ($name #$k): $problem"
    elif [ "$verbose" -eq 1 ]; then
      echo "$kind: point $i ($name #$k) killed=$was_killed ok"
    fi
  done
  echo "$kind: $count system calls, $points points tried, $killed killed there," \
    "$nested_points kills of the recovering run, $failures failures"
  total_points=$((total_points + points + nested_points))
  total_killed=$((total_killed + killed))
  total_failures=$((total_failures + failures))
done
follow_up_figures
stage_failed=0
if [[ " $cases " == *" archiver "* ]]; then
  archiver_stage_sweep || stage_failed=1
fi
[[ " $cases " != *" archiver "* ]] || [ "$cases" != archiver ] || exit "$stage_failed"
echo "all: $total_points points tried, $total_killed first kills, $total_failures failures"
[ "$total_failures" -eq 0 ] && [ "$stage_failed" -eq 0 ]
