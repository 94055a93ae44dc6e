# What the crash and fault sweeps share: the pinned clock, the board with
# its recording archiver, the runs' environment and the checks of a rolled
# log. Sourced by scripts/crash_sweep.sh and scripts/fault_sweep.sh, which
# set `when` first.

binary_of() {
  local previous=""
  for arg in "$@"; do [ "$previous" = --binary ] && echo "$arg"; previous=$arg; done
}

# Called with the sweep's arguments before anything else. The whole sweep
# runs under one faketime wrapper, which makes the shared memory of
# libfaketime once and removes it at the end. Every run shares it: a run that
# made its own and was killed would leave it behind, and a later process with
# the same id would then fail to start. A sanitized build cannot take the
# preload; its test clock pins the time instead.
sweep_pin_clock() {
  sanitized=0
  ldd "$(binary_of "$@")" 2> /dev/null | grep libasan > /dev/null && sanitized=1
  if [ "$sanitized" -eq 0 ] && [ -z "${FAKETIME_SHARED:-}" ]; then
    command -v faketime > /dev/null || { echo "faketime is not installed" >&2; exit 77; }
    # The wrapper keeps this process id; a segment of that id left by a
    # killed process of the same id would make it refuse to start.
    rm -f "/dev/shm/faketime_shm_$$" "/dev/shm/sem.faketime_sem_$$"
    exec env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "$when" "$0" "$@"
  fi
}

crlf() { printf '%s\r\n' "$@"; }

# The ids of the processes of session $1 (a run started under setsid and all
# it started, whatever process groups they are in); fails when none is left.
session_members() { ps -o pid= -s "$1"; }

# Ends every process of session $1, each by its id, and waits until none is
# left.
end_session() {
  local pids
  while pids=$(session_members "$1"); do
    # shellcheck disable=SC2086
    kill -KILL $pids 2> /dev/null || true
    sleep 0.01
  done
}

# Waits until the processes of session $1 have ended by themselves; ends
# them after a minute.
wait_session() {
  local tries=0
  while session_members "$1" > /dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] || { end_session "$1"; return 0; }
    sleep 0.01
  done
}
stars='**************************************************************'

# Checks that the sweep can run, makes $binary absolute and sets up the
# board in a scratch folder named after $1, removed at the end.
sweep_setup() {
  command -v strace > /dev/null || { echo "strace is not installed" >&2; exit 77; }
  strace -qq -o /dev/null true 2> /dev/null || { echo "strace may not trace here" >&2; exit 77; }
  [ -x "$binary" ] || { echo "no program at $binary" >&2; exit 2; }
  binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  [ -n "${SWEEP_KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT
  sweep_board
}

# The board in $scratch: the program on PATH, and an archiver that copies
# the log into the archive whole or not at all and notes each run. Also the
# runs' environment, with the clock pinned.
sweep_board() {
  mkdir -p "$scratch/bin"
  ln -s "$binary" "$scratch/bin/tavrimex"
  cat > "$scratch/bin/arch" << 'EOF'
#!/bin/sh
cp "$2" "$1.part.$$" && mv "$1.part.$$" "$1" && echo ran >> "$(dirname "$1")/RUNS"
EOF
  chmod +x "$scratch/bin/arch"
  run_env=(env -i PATH="$scratch/bin:/usr/bin:/bin" TZ=UTC HOME="$scratch")
  if [ "$sanitized" -eq 1 ]; then
    run_env+=(TAVRIMEX_TEST_CLOCK="$when" ASAN_OPTIONS="${ASAN_OPTIONS:-}"
      UBSAN_OPTIONS="${UBSAN_OPTIONS:-}")
  else
    # The files' times stay the disk's own: libfaketime would shift them by
    # each run's clock, so that a file would seem changed from one run of
    # another day to the next.
    run_env+=(LD_PRELOAD="$LD_PRELOAD" FAKETIME="$FAKETIME" FAKETIME_SHARED="$FAKETIME_SHARED"
      FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1)
  fi
  args=(board/CALLER1 board/CALLS.SAV)
}

# A plain run in the board's folder; gives its exit code. With arguments,
# they are the run's own in place of node 1's, after `VAR=value` settings
# of its environment.
run_plain() {
  local settings=() own=()
  while [ $# -gt 0 ] && [[ $1 == *=* ]]; do settings+=("$1"); shift; done
  own=("$@")
  [ ${#own[@]} -gt 0 ] || own=("${args[@]}")
  (cd "$scratch/work" && "${run_env[@]}" "${settings[@]}" tavrimex "${own[@]}" \
    > "$scratch/report" 2>&1) && return 0
  return $?
}

# The clock of a run on the next day.
next_day=("FAKETIME=1995-03-02 00:05:12" "TAVRIMEX_TEST_CLOCK=1995-03-02 00:05:12")

# How often the archiver has run.
archiver_runs() {
  if [ -e "$scratch/work/board/RUNS" ]; then wc -l < "$scratch/work/board/RUNS"; else echo 0; fi
}

# What the folder must hold once a run on the day has ended.
check_rolled() {
  local expect=$1 board=$scratch/work/board
  cmp -s "$board/CALLER1" "$expect/rolled" || { echo "log not exactly rolled"; return 1; }
  cmp -s "$board/0295C001" "$expect/original" || { echo "archive not the original"; return 1; }
  [ ! -e "$board/CALLER.\$\$\$" ] || { echo "CALLER.\$\$\$ left"; return 1; }
  [ ! -e "$board/CALLER.\$\$~" ] || { echo "temporary copy left"; return 1; }
  return 0
}

# The trim case in folder $1: callers of 28 February ($2 of them) after an
# older call, the sign-off of the call before midnight, then $3 callers of
# the day; the rolled log keeps that sign-off and the day.
sweep_trim_case() {
  local out=$1 before=$2 day=$3
  {
    crlf "02-27-95 (10:00) ANNA" "      Minutes Used: 12"
    for i in $(seq 1 "$before"); do crlf "02-28-95 (2$((i % 4)):00) caller $i"; done
    crlf "02-28-95 (23:59) BORIS Off Normally"
    for i in $(seq 1 "$day"); do crlf "03-01-95 (00:0$((i % 5))) caller of the day $i"; done
  } > "$out/original"
  { crlf "$stars"; tail -n $((day + 1)) "$out/original"; } > "$out/rolled"
}

# The fresh-log case: a log with no line of the day, and the scheduled-event
# log a roll-over makes of it, in `out`.
sweep_fresh_case() {
  local out=$1
  { crlf "02-27-95 (10:00) ANNA" "02-28-95 (11:00) BORIS"; } > "$out/original"
  {
    crlf "$stars" "       Schedualed Event ran at 03-01-95 00:05:12 Node 1" "$stars"
    crlf "03-01-95 (00:05) (1)  SYSOP (Local)" "      Minutes Used: 30"
    crlf "03-01-95 (00:35) (1)  SYSOP Off Normally" "$stars"
  } > "$out/rolled"
}

# A board in the work folder holding the case's original log and a count
# file, and node 2's log beside it.
sweep_fresh_board() {
  rm -rf "$scratch/work"
  mkdir -p "$scratch/work/board"
  cp "$1/original" "$scratch/work/board/CALLER1"
  printf '42\r\n' > "$scratch/work/board/CALLS.SAV"
  crlf "02-28-95 (11:00) NODE TWO" "03-01-95 (00:01) NODE TWO EARLY" > "$scratch/work/board/CALLER2"
}

# Node 2's log rolled over by its own run, into its own archive.
check_node2_rolled() {
  local board=$scratch/work/board
  { crlf "$stars" "02-28-95 (11:00) NODE TWO" "03-01-95 (00:01) NODE TWO EARLY"; } > "$scratch/rolled2"
  { crlf "02-28-95 (11:00) NODE TWO" "03-01-95 (00:01) NODE TWO EARLY"; } > "$scratch/original2"
  cmp -s "$board/CALLER2" "$scratch/rolled2" || { echo "node 2's log not its own rolled log"; return 1; }
  cmp -s "$board/0295C002" "$scratch/original2" || { echo "node 2's archive not its log"; return 1; }
}

# The run after a killed or failed one, and the run after that: prints what
# went wrong, if anything, and fails then. `log_changed` says whether the
# first run had changed the log, after which no archiver may run again.
check_next_runs() {
  local kind=$1 log_changed=$2 board=$scratch/work/board runs_before rc=0
  runs_before=$(archiver_runs)
  run_plain || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "next run ended with $rc:"
    tr -d '\r' < "$scratch/report" | grep -v '^ *$' | head -n 8
    return 1
  fi
  check_rolled "$scratch/$kind" || return 1
  if [ "$log_changed" -eq 1 ] && [ "$(archiver_runs)" -ne "$runs_before" ]; then
    echo "archiver ran again over a changed log"
    return 1
  fi
  cp "$board/CALLER1" "$scratch/after"
  runs_before=$(archiver_runs)
  run_plain || rc=$?
  if [ "$rc" -ne 0 ] || ! cmp -s "$board/CALLER1" "$scratch/after" ||
    [ "$(archiver_runs)" -ne "$runs_before" ]; then
    echo "a run after the next one changed something (exit $rc)"
    return 1
  fi
}

# Another node's run in the folder comes first, then node 1's: node 2's log
# is rolled as its own, and node 1's as check_next_runs wants it.
check_other_node_first() {
  local kind=$1 log_changed=$2 rc=0
  run_plain board/CALLER2 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "node 2's run ended with $rc:"
    tr -d '\r' < "$scratch/report" | grep -v '^ *$' | head -n 8
    return 1
  fi
  check_node2_rolled || return 1
  check_next_runs "$kind" "$log_changed"
}

# Whether the journal's speaking snapshot (the highest sequence) holds an
# open roll-over of `$2`: the roll-over had begun, and any later run of
# its log finishes it.
journal_open() {
  local journal=$1 log=$2
  [ -s "$journal" ] || return 1
  awk -v want="open: $log" '
    /^Tavrimex roll-over journal$/ { in_snap = 1; open = 0; next }
    in_snap && /^sequence: / { seq = $2 + 0 }
    in_snap && $0 == want { open = 1 }
    in_snap && /^check: / { if (seq >= best) { best = seq; found = open }; in_snap = 0 }
    END { exit found ? 0 : 1 }' "$journal"
}

# The board logs callers after the cut-off, and the next run is the next
# day's: a roll-over that had begun (its record opened) is finished with
# them behind it (a repeated piece of the line a write-back was cut in at
# most); one that had not keeps the log as it was, with them, as another
# day rolls no log the journal has no month for.
check_callers_then_next_day() {
  local kind=$1 board=$scratch/work/board rc=0 begun=0 copied=0
  journal_open "$board/TAVRIMEX.LCK" CALLER1 && begun=1
  cmp -s "$board/CALLER1" "$scratch/$kind/original" || copied=1
  [ -e "$board/CALLER.\$\$\$" ] && copied=1
  [ "$copied" -eq 1 ] && begun=1
  crlf "03-01-95 (09:30) LATE CALLER" "03-02-95 (08:00) NEXT DAY CALLER" > "$scratch/since"
  cat "$scratch/since" >> "$board/CALLER1"
  run_plain "${next_day[@]}" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "the next day's run ended with $rc:"
    tr -d '\r' < "$scratch/report" | grep -v '^ *$' | head -n 8
    return 1
  fi
  if [ "$begun" -eq 0 ]; then
    cat "$scratch/$kind/original" "$scratch/since" | cmp -s - "$board/CALLER1" ||
      { echo "a log not yet rolled lost lines"; return 1; }
    return 0
  fi
  local log_size rolled_size since_size original_size
  log_size=$(stat -c %s "$board/CALLER1")
  since_size=$(stat -c %s "$scratch/since")
  original_size=$(stat -c %s "$scratch/$kind/original")
  tail -c "$since_size" "$board/CALLER1" | cmp -s - "$scratch/since" ||
    { echo "callers logged since are lost"; return 1; }
  cmp -s -n "$original_size" "$board/0295C001" "$scratch/$kind/original" ||
    { echo "archive not the original"; return 1; }
  [ ! -e "$board/CALLER.\$\$\$" ] || { echo "CALLER.\$\$\$ left"; return 1; }
  ! journal_open "$board/TAVRIMEX.LCK" CALLER1 || { echo "the roll-over was left open"; return 1; }
  if [ "$copied" -eq 0 ]; then
    # Cut off before its copy: the next day's run makes it, the callers
    # since among the lines it keeps.
    head -c 62 "$board/CALLER1" | grep -q '^\*\{62\}$' ||
      { echo "the resumed roll-over did not trim the log"; return 1; }
    [ "$(grep -c 'LATE CALLER' "$board/CALLER1")" -eq 1 ] ||
      { echo "a caller since is doubled or lost"; return 1; }
    return 0
  fi
  rolled_size=$(stat -c %s "$scratch/$kind/rolled")
  cmp -s -n "$rolled_size" "$board/CALLER1" "$scratch/$kind/rolled" ||
    { echo "the rolled log is not whole"; return 1; }
  if [ $((log_size - rolled_size - since_size)) -lt 0 ] ||
    head -c $((log_size - since_size)) "$board/CALLER1" | tail -c +$((rolled_size + 1)) |
    grep -q $'\n'; then
    echo "more than a piece of a line repeated"
    return 1
  fi
}

# Puts the board folder $2 back as $1 holds it, in place: a file both hold
# gets $1's bytes in its own inode, as the journal binds a log by its inode
# (a copy made anew would be another file to it); the rest is copied or
# removed.
restore_board() {
  local from=$1 to=$2 entry name
  mkdir -p "$to"
  for entry in "$to"/* "$to"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    [ -e "$from/$name" ] || [ -L "$from/$name" ] || rm -rf "$entry"
  done
  for entry in "$from"/* "$from"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    if [ -f "$entry" ] && [ ! -L "$entry" ] && [ -f "$to/$name" ] && [ ! -L "$to/$name" ]; then
      cat "$entry" > "$to/$name"
      chmod --reference="$entry" "$to/$name"
      touch -r "$entry" "$to/$name"
    else
      rm -rf "${to:?}/$name"
      cp -a "$entry" "$to/$name"
    fi
  done
}

# Each follow-up from the state the cut-off left: the same node again that
# day, another node first, callers logged and the next day's run. Prints
# what went wrong, naming the follow-up, and fails then; each follow-up's
# outcome is noted in $scratch/tally for follow_up_figures.
check_follow_ups() {
  local kind=$1 log_changed=$2 board=$scratch/work/board failed=0 problem
  rm -rf "$scratch/cut-off"
  cp -a "$board" "$scratch/cut-off"
  for follow in check_next_runs check_other_node_first check_callers_then_next_day; do
    restore_board "$scratch/cut-off" "$board"
    if problem=$("$follow" "$kind" "$log_changed"); then
      echo "$follow ok" >> "$scratch/tally"
    else
      echo "$follow: $problem"
      echo "$follow failed" >> "$scratch/tally"
      failed=1
    fi
  done
  return "$failed"
}

# How each follow-up fared over the sweep.
follow_up_figures() {
  [ -e "$scratch/tally" ] || return 0
  for follow in check_next_runs check_other_node_first check_callers_then_next_day; do
    echo "$follow: $(grep -c "^$follow " "$scratch/tally") cut-offs followed," \
      "$(grep -c "^$follow failed" "$scratch/tally") failures"
  done
}
