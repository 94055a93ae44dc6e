#!/usr/bin/env bash
# Makes one system call of a roll-over fail, call after call, with ENOSPC
# and then with EIO, and checks what a sysop relies on: the failed run ends
# with 0 only when it rolled the log, else with 1 (a handled error, its
# record in the program's TAVRIMEX.ERR) or the number of the failure (its
# record in TAVRIMEX.ERR of the working folder); no run crashes; the next
# run on the same day ends with 0 and exactly the rolled log, the archive
# holds the original log byte for byte, no CALLER.$$$ and no temporary copy
# are left; and a run after that changes nothing.
#
# One traced run lists the program's reads, writes, syncs, truncations,
# renames and erasures in order; point i is the k-th call of its kind, and
# strace makes that call fail (-e inject=NAME:error=E:when=k).
#
#   scripts/fault_sweep.sh [--binary PATH] [--case trim|fresh|error|all]
#                          [--errors "ENOSPC EIO"] [--step N] [--kernel-copy no]
#                          [--verbose]
#
# The third case, error, has an archiver that fails: the run ends with a
# handled error whose record is written, and so the record's own writes are
# made to fail too; the log must stay as it was and every record whole.
#
# The write-back of a trim goes by copy_file_range, which is swept as a
# write; --kernel-copy no makes every copy_file_range refuse with EXDEV, so
# that the read and write the program then copies by are swept instead.
#
# --step N tries every N-th point (1: every one). Prints the figures and
# exits with 1 when any point failed, 77 when strace or faketime is missing
# or cannot trace.
set -euo pipefail
when="1995-03-01 00:05:12"
source "$(dirname "$0")/sweep_common.sh"
sweep_pin_clock "$@"
repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$repo/build/tavrimex
cases=all
errors="ENOSPC EIO"
step=1
kernel_copy=yes
verbose=0
while [ $# -gt 0 ]; do
  case $1 in
    --binary) binary=$2; shift ;;
    --case) cases=$2; shift ;;
    --errors) errors=$2; shift ;;
    --step) step=$2; shift ;;
    --kernel-copy) kernel_copy=$2; shift ;;
    --verbose) verbose=1 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$cases" = all ] && cases="trim fresh error"
kinds=read,pread64,readv,write,pwrite64,writev,fsync,fdatasync,syncfs,ftruncate
kinds+=,copy_file_range,rename,renameat,renameat2,unlink,unlinkat
refuse_copy=()
[ "$kernel_copy" = no ] && refuse_copy=(-e inject=copy_file_range:error=EXDEV)

sweep_setup tavrimex-faults
printf '#!/bin/sh\nexit 3\n' > "$scratch/bin/failing"
chmod +x "$scratch/bin/failing"

# The logs of the two cases and what a roll-over makes of them.
make_case() {
  local kind=$1 out=$2
  mkdir -p "$out"
  if [ "$kind" = error ]; then
    crlf "02-28-95 (10:00) ANNA" "03-01-95 (00:01) BORIS" > "$out/original"
  elif [ "$kind" = trim ]; then
    # More than a buffer's worth of the day, so that the copy and the log
    # are read and written in more than one call.
    sweep_trim_case "$out" 20 3000
  else
    sweep_fresh_case "$out"
  fi
}

fresh_board() {
  local archiver=arch
  [ "$1" = "$scratch/error" ] && archiver=failing
  printf '%s\r\n\r\n' "$scratch/bin/$archiver" > "$scratch/bin/TAVRIMEX.CFG"
  rm -f "$scratch/bin/TAVRIMEX.ERR"
  sweep_fresh_board "$1"
}

# LeakSanitizer cannot run under ptrace; a traced run goes without it.
traced_env=("${run_env[@]}")
[ "$sanitized" -eq 1 ] && traced_env+=(ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0")

# A run whose k-th call of kind $1 fails with $3; gives its exit code.
run_faulted() {
  local name=$1 k=$2 error=$3
  (cd "$scratch/work" && "${traced_env[@]}" strace -qq -o /dev/null -e trace="$name,copy_file_range" \
    "${refuse_copy[@]}" -e inject="$name:error=$error:when=$k" tavrimex "${args[@]}" \
    > "$scratch/report" 2>&1) &&
    return 0
  return $?
}

# Every original line is still on the disk: in the log, in the archive, or
# in CALLER.$$$ with the day's lines that the next run writes back.
check_nothing_lost() {
  local kind=$1 board=$scratch/work/board
  cmp -s "$board/CALLER1" "$scratch/$kind/original" && return 0
  cmp -s "$board/0295C001" "$scratch/$kind/original" && return 0
  echo "the original log is neither in the log nor in the archive"
  return 1
}

# Each error log holds whole records: it ends with a separator line.
check_records_whole() {
  local log
  for log in "$scratch/bin/TAVRIMEX.ERR" "$scratch/work/TAVRIMEX.ERR"; do
    [ -s "$log" ] || continue
    tail -c 64 "$log" | cmp -s - <(crlf "$stars") || { echo "$log ends inside a record"; return 1; }
  done
}

# A run whose archiver failed: the log as it was, no archive, no copy.
check_untouched() {
  local board=$scratch/work/board
  cmp -s "$board/CALLER1" "$scratch/error/original" || { echo "log changed"; return 1; }
  [ ! -e "$board/0295C001" ] || { echo "an archive appeared"; return 1; }
  # The empty probe of whether the folder takes the copy stays only where its
  # own erasure failed; the next run that holds the folder's lock removes it.
  [ ! -e "$board/CALLER.\$\$\$" ] && [ ! -s "$board/CALLER.\$\$~" ] || { echo "a copy left"; return 1; }
}

# The failed run's end: its exit code and its record. `target` is the file
# the failed call was on; a failure while a record is written leaves none.
check_failed_run() {
  local kind=$1 rc=$2 number=$3 target=$4
  case $rc in
    0)
      # Only the count file may fail to go without a word, of the files in
      # the log's folder.
      if [[ $target =~ /board[/\>] && $target != */CALLS.SAV* ]]; then
        echo "ended with 0: the failure was reported as success"
        return 1
      fi
      check_rolled "$scratch/$kind" || { echo "ended with 0 but: $(check_rolled "$scratch/$kind")"; return 1; }
      ;;
    1)
      [[ $target == *TAVRIMEX.ERR* ]] && return 0
      [ -s "$scratch/bin/TAVRIMEX.ERR" ] || { echo "ended with 1 and no record"; return 1; }
      ;;
    "$number")
      [[ $target == *TAVRIMEX.ERR* ]] && return 0
      grep -q "Program Error: $number" "$scratch/work/TAVRIMEX.ERR" 2> /dev/null ||
        { echo "ended with $rc and no record of it"; return 1; }
      ;;
    *)
      echo "ended with $rc, neither 0, 1 nor $number:"
      tr -d '\r' < "$scratch/report" | grep -v '^ *$' | head -n 6
      return 1
      ;;
  esac
  check_records_whole || return 1
  if [ "$kind" = error ]; then check_untouched; else check_nothing_lost "$kind"; fi
}

# The program's calls of the kinds swept, in order, with the file each is
# on: `calls` holds the names, `targets` the files.
list_calls() {
  rm -rf "$scratch/listing"
  cp -a "$scratch/work" "$scratch/listing"
  (cd "$scratch/listing" && "${traced_env[@]}" strace -qq -y -o "$scratch/trace" -e trace="$kinds" \
    "${refuse_copy[@]}" tavrimex "${args[@]}" > /dev/null 2>&1) || true
  mapfile -t calls < <(sed -nE 's/^([a-z0-9_]+)\(.*/\1/p' "$scratch/trace")
  mapfile -t targets < <(sed -nE 's/^[a-z0-9_]+\(([^,)]*).*/\1/p' "$scratch/trace")
}

number_of() {
  case $1 in
    ENOSPC) echo 101 ;;
    *) echo 162 ;;
  esac
}

total_points=0
total_failures=0
for kind in $cases; do
  make_case "$kind" "$scratch/$kind"
  fresh_board "$scratch/$kind"
  list_calls
  [ "${#calls[@]}" -gt 0 ] || { echo "$kind: the traced run failed" >&2; exit 1; }
  points=0 failures=0 ended_ok=0
  declare -A seen=()
  for ((i = 1; i <= ${#calls[@]}; i += step)); do
    name=${calls[i - 1]} target=${targets[i - 1]}
    k=0
    for ((j = 0; j < i; j++)); do [ "${calls[j]}" = "$name" ] && k=$((k + 1)); done
    # The loader's reads of shared libraries are not the program's, nor are
    # a sanitizer runtime's reads of /proc and the writes by which it probes
    # memory through a pipe.
    [[ $target == *.so* || $target == */proc/* ]] && continue
    # Refused throughout, copy_file_range is not a point of its own.
    [[ $kernel_copy == no && $name == copy_file_range ]] && continue
    [[ $sanitized -eq 1 && $target == *pipe:* ]] && continue
    for error in $errors; do
      points=$((points + 1))
      fresh_board "$scratch/$kind"
      rc=0
      run_faulted "$name" "$k" "$error" || rc=$?
      [ "$rc" -eq 0 ] && ended_ok=$((ended_ok + 1))
      log_changed=0
      cmp -s "$scratch/work/board/CALLER1" "$scratch/$kind/original" || log_changed=1
      # After a failing archiver the next run fails the same way.
      next=check_next_runs
      [ "$kind" = error ] && next=true
      if ! problem=$(check_failed_run "$kind" "$rc" "$(number_of "$error")" "$target") ||
        ! problem=$($next "$kind" "$log_changed"); then
        failures=$((failures + 1))
        echo "$kind: point $i ($name #$k on $target, $error, exit $rc): $problem"
      elif [ "$verbose" -eq 1 ]; then
        echo "$kind: point $i ($name #$k on $target, $error) exit $rc ok"
      fi
    done
  done
  echo "$kind: ${#calls[@]} calls of the kinds swept, $points points tried," \
    "$ended_ok runs ended with 0 despite the failure, $failures failures"
  total_points=$((total_points + points))
  total_failures=$((total_failures + failures))
done
echo "all: $total_points points tried, $total_failures failures"
[ "$total_failures" -eq 0 ]
