# The archiver stage of the crash sweep (scripts/crash_sweep.sh --case
# archiver), sourced by it after sweep_common.sh: a roll-over cut off from
# the start of its archiver up to the publication of its copy, followed by
# what comes next on the board, each from the state the kill left:
#
#   1 the same node again that day
#   2 node 2 of the folder first, then node 1
#   3 callers of the 1st logged (and a count file the board writes anew),
#     then node 1 that day
#   4 node 1 the next day
#   5 callers of the 2nd logged (and a count file written anew), then
#     node 1 the next day
#   6 callers of March and of 1 April logged, then node 1 on 1 April
#
# and after each, callers of March and of 1 April logged and node 1's run on
# 1 April, the next month's roll-over. Every line logged is accounted for at
# the end: each is in its month's archive once and in the log once where
# the log keeps it; a line found nowhere is lost, one found twice in a file
# doubled, one missing from its own archive but found elsewhere (or found in
# an archive that is not its own) misfiled.
#
# The kills, each a state:
#   run      SIGKILL of the run alone at each of its calls from the fork of
#            its archiver on; the archiver's tree lives on, and its end is
#            waited for before what comes next
#   tree     the same calls, the run killed with the archiver's tree, as a
#            crash of the machine ends them
#   archiver the archiver's own calls (its shells, the programs they start),
#            traced with strace -f: the first process to make its k-th call
#            of a name is killed there (strace counts per process), and the
#            whole session with it
#
# The board's archiver packs the log into 0295C001.ARC a hundred bytes a
# write, so that a kill can leave a piece of it; it replaces an archive
# there only when that holds a start of the log (an earlier archiving of
# it, cut off or of fewer lines), and refuses any other.

stage_kills="run tree archiver"

# The board's archiver and the one the configuration names, which the sweep
# arms with a point of its own calls to be killed at.
stage_board() {
  cat > "$scratch/bin/pack" << 'EOF'
#!/bin/sh
archive=$1.ARC
if [ -e "$archive" ]; then
  size=$(wc -c < "$archive")
  head -c "$size" "$2" | cmp -s - "$archive" || { echo "$archive is another log's" >&2; exit 9; }
fi
dd if="$2" of="$archive" bs=100 status=none && echo ran >> "${1%/*}/RUNS"
EOF
  cat > "$scratch/bin/pack-armed" << EOF
#!/bin/sh
arm=$scratch/arm
if [ -e "\$arm" ]; then
  read -r name k < "\$arm"
  rm -f "\$arm"
  if [ "\$name" = list ]; then
    exec strace -f -qq -o $scratch/arch-listing $scratch/bin/pack "\$@"
  fi
  strace -f -qq -o $scratch/arch-killed -e trace="\$name" \\
    -e inject="\$name:signal=KILL:when=\$k" $scratch/bin/pack "\$@"
  kill -9 -"\$(cut -d' ' -f6 /proc/\$\$/stat)"
fi
exec $scratch/bin/pack "\$@"
EOF
  chmod +x "$scratch/bin/pack" "$scratch/bin/pack-armed"
  printf '%s\r\n\r\n' "$scratch/bin/pack-armed" > "$scratch/bin/TAVRIMEX.CFG"
  stage=$scratch/archiver
  mkdir -p "$stage"
  sweep_trim_case "$stage" 4 3
  # Every line the board logs, in order, with its month: node 1's log first.
  awk '{ sub(/\r$/, ""); if ($0 ~ /^[0-9][0-9]-/) m = $0 + 0; print m "\t" $0 }' \
    "$stage/original" > "$stage/ledger"
}

# Clocks of the runs.
on_first_later=("FAKETIME=1995-03-01 09:45:00" "TAVRIMEX_TEST_CLOCK=1995-03-01 09:45:00")
on_second=("FAKETIME=1995-03-02 00:05:12" "TAVRIMEX_TEST_CLOCK=1995-03-02 00:05:12")
on_april=("FAKETIME=1995-04-01 00:05:12" "TAVRIMEX_TEST_CLOCK=1995-04-01 00:05:12")
on_april_later=("FAKETIME=1995-04-01 00:20:00" "TAVRIMEX_TEST_CLOCK=1995-04-01 00:20:00")

# The run's own calls in a run on a copy of the fresh board, and the range
# of the stage in them: from the fork of the archiver to the folder's sync
# after the copy is named CALLER.$$$ (stage_first, stage_last, 1-based).
stage_list_run() {
  local trace=$scratch/stage-trace i line named=0
  rm -rf "$scratch/listing"
  cp -a "$scratch/work" "$scratch/listing"
  (cd "$scratch/listing" && "${run_env[@]}" strace -qq -y -o "$trace" tavrimex "${args[@]}" \
    > /dev/null 2>&1) || true
  mapfile -t stage_lines < <(grep -E '^[a-z0-9_]+\(' "$trace")
  calls=()
  for line in "${stage_lines[@]}"; do calls+=("${line%%(*}"); done
  stage_first=0 stage_last=0
  for ((i = 1; i <= ${#calls[@]}; i++)); do
    line=${stage_lines[i - 1]}
    if [ "$stage_first" -eq 0 ] && [[ ${calls[i - 1]} =~ ^(clone|clone3|fork|vfork)$ ]]; then
      stage_first=$i
    fi
    [[ ${calls[i - 1]} == rename* && $line == *'CALLER.$$~'*'CALLER.$$$'* ]] && named=1
    if [ "$named" -eq 1 ] && [[ $line == fsync\(*'/listing/board>)'* ]]; then
      stage_last=$i
      break
    fi
  done
}

# The archiver's calls in a run on a copy of the fresh board: for each name
# and count k, the first call in time that is some process's k-th of that
# name, where an injection at k of that name strikes first.
stage_list_archiver() {
  rm -rf "$scratch/listing.saved"
  cp -a "$scratch/work" "$scratch/listing.saved"
  echo list > "$scratch/arm"
  run_plain || true
  rm -f "$scratch/arm"
  rm -rf "$scratch/work"
  mv "$scratch/listing.saved" "$scratch/work"
  mapfile -t archiver_points < <(awk '
    $2 ~ /^[a-z0-9_]+\(/ {
      name = $2; sub(/\(.*/, "", name)
      k = ++count[$1 " " name]
      if (!((name, k) in seen)) { seen[name, k] = 1; print name " " k }
    }' "$scratch/arch-listing")
}

# The run killed inside its archiver at the k-th call of kind $1; the whole
# session ends there. Gives 0 when the archiver was killed at that call.
stage_kill_in_archiver() {
  local name=$1 k=$2 pid
  rm -f "$scratch/arch-killed"
  echo "$name $k" > "$scratch/arm"
  (
    cd "$scratch/work"
    exec setsid "${run_env[@]}" tavrimex "${args[@]}" > "$scratch/report" 2>&1
  ) &
  pid=$!
  { wait "$pid"; } 2> /dev/null || true
  kill -KILL -- "-$pid" 2> /dev/null || true
  while kill -0 -- "-$pid" 2> /dev/null; do sleep 0.01; done
  rm -f "$scratch/arm"
  grep -q 'killed by SIGKILL' "$scratch/arch-killed" 2> /dev/null
}

# Callers the board logs into node 1's log: $2 lines dated $1, named $3.
board_logs() {
  local date=$1 count=$2 tag=$3 i text
  for ((i = 1; i <= count; i++)); do
    text="$date (1$((i % 10)):0$((i % 6))) caller $tag $i"
    crlf "$text" >> "$board/CALLER1"
    crlf "$text" >> "$scratch/since"
    printf '%d\t%s\n' "$((10#${date%%-*}))" "$text" >> "$scratch/ledger"
  done
}

# A run of the follow-up; a failed one is a fault, with its report.
stage_run() {
  local rc=0
  run_plain "$@" || rc=$?
  if [ "$rc" -ne 0 ]; then
    fault "a run ($*) ended with $rc: $(tr -d '\r' < "$scratch/report" | grep -v '^ *$' |
      head -n 4 | tr '\n' '|')"
  fi
}

fault() { faults+=("$1"); }

# The one file of the folder whose name begins with $1, in `archive`, or
# nothing.
archive_of() {
  local found=("$board/$1"*)
  archive=
  [ -e "${found[0]}" ] || return 0
  if [ "${#found[@]}" -ne 1 ]; then
    fault "more than one archive $1: ${found[*]##*/}"
  elif [ "${found[0]}" != "$board/$1.ARC" ]; then
    fault "the archive is ${found[0]##*/}, not $1.ARC"
  fi
  archive=${found[0]}
}

# What comes next, $1 of the six, from the state the kill left on the
# board; then the next month's roll-over; adds up what is lost, doubled or
# misfiled.
stage_follow() {
  local follow=$1 count_kept=0 arch2 arch3
  faults=()
  cp "$stage/ledger" "$scratch/ledger"
  : > "$scratch/since"
  case $follow in
    1) stage_run "${on_first_later[@]}" ;;
    2)
      stage_run "${on_first_later[@]}" board/CALLER2
      stage_run "${on_first_later[@]}"
      ;;
    3 | 5)
      if [ "$follow" -eq 3 ]; then
        board_logs 03-01-95 3 "of the 1st"
      else
        board_logs 03-02-95 3 "of the 2nd"
      fi
      # Where the count file is gone, the board starts a new one; one not
      # yet deleted goes on counting.
      if [ ! -e "$board/CALLS.SAV" ]; then
        printf '1\r\n' > "$board/CALLS.SAV"
        count_kept=1
      fi
      if [ "$follow" -eq 3 ]; then
        stage_run "${on_first_later[@]}"
      else
        stage_run "${on_second[@]}"
      fi
      ;;
    4) stage_run "${on_second[@]}" ;;
    6)
      board_logs 03-15-95 2 "of March"
      board_logs 04-01-95 2 "of April"
      stage_run "${on_april[@]}"
      ;;
  esac

  # The month's roll-over, finished.
  archive_of 0295C001
  arch2=$archive
  if [ -z "$arch2" ]; then
    fault "no archive 0295C001"
  elif ! cmp -s "$arch2" "$stage/original" &&
    ! cat "$stage/original" "$scratch/since" | cmp -s - "$arch2"; then
    fault "0295C001 is neither the log as its roll-over began nor that with the lines since"
  fi
  [ ! -e "$board/CALLER.\$\$\$" ] || fault "CALLER.\$\$\$ left"
  [ ! -e "$board/CALLER.\$\$~" ] || fault "CALLER.\$\$~ left"
  if [ "$count_kept" -eq 1 ]; then
    cmp -s "$board/CALLS.SAV" <(printf '1\r\n') || fault "the board's new count file was deleted"
  elif [ -e "$board/CALLS.SAV" ]; then
    fault "the count file was not deleted"
  fi
  if [ "$follow" -ne 6 ]; then
    cat "$stage/rolled" "$scratch/since" | cmp -s - "$board/CALLER1" ||
      fault "the log is not the rolled log with the lines logged since"
  else
    # Rolled for March, and perhaps for April too by the same run.
    {
      crlf "$stars"
      grep -v '^04-01-95' "$scratch/since" | tail -n 1
      grep '^04-01-95' "$scratch/since"
    } > "$scratch/april-rolled"
    cmp -s "$board/CALLER1" "$scratch/april-rolled" ||
      cat "$stage/rolled" "$scratch/since" | cmp -s - "$board/CALLER1" ||
      fault "the log is neither the rolled log with the lines since nor rolled for April"
  fi
  local node2=("02-28-95 (11:00) NODE TWO" "03-01-95 (00:01) NODE TWO EARLY")
  archive_of 0295C002
  if [ "$follow" -eq 2 ]; then
    cmp -s "$board/CALLER2" <(crlf "$stars" "${node2[@]}") ||
      fault "node 2's log is not its own rolled log"
    { [ -n "$archive" ] && cmp -s "$archive" <(crlf "${node2[@]}"); } ||
      fault "node 2's archive is not its log"
  else
    cmp -s "$board/CALLER2" <(crlf "${node2[@]}") || fault "node 2's log changed"
    [ -z "$archive" ] || fault "node 2's log was archived"
  fi
  cp "$scratch/since" "$scratch/since-a"
  [ -z "$arch2" ] || cp "$arch2" "$scratch/arch2-a"

  # The next month's roll-over, on 1 April.
  if [ "$follow" -eq 6 ]; then
    board_logs 04-01-95 2 "of April, later"
    stage_run "${on_april_later[@]}"
  else
    board_logs 03-20-95 2 "of March"
    board_logs 04-01-95 2 "of April"
    stage_run "${on_april[@]}"
  fi
  head -n 1 "$board/CALLER1" | cmp -s - <(crlf "$stars") ||
    fault "the log of April does not begin with the separator"
  archive_of 0395C001
  arch3=$archive
  [ -n "$arch3" ] || fault "no archive 0395C001"
  if [ -n "$arch2" ]; then
    cmp -s "$arch2" "$scratch/arch2-a" || fault "0295C001 changed in April"
  fi
  # And a run after that changes nothing.
  rm -rf "$scratch/april"
  cp -a "$board" "$scratch/april"
  stage_run "${on_april_later[@]}"
  diff -r -x TAVRIMEX.LCK "$scratch/april" "$board" > /dev/null ||
    fault "a run after April's roll-over changed the board"

  # Every line logged, accounted for.
  local rerun=0 tally
  [ -n "$arch2" ] && cat "$stage/original" "$scratch/since-a" | cmp -s - "$arch2" && rerun=1
  tally=$(stage_account "$rerun" "${arch2:-/dev/null}" "${arch3:-/dev/null}" \
    2> "$scratch/accounting")
  read -r f_lost f_doubled f_misfiled f_strays <<< "$tally"
  f_others=$((${#faults[@]} + f_strays))
  if [ -s "$scratch/accounting" ]; then
    faults+=("$(head -n 6 "$scratch/accounting" | tr '\n' '|')$(sed -n '7s/.*/.../p' \
      "$scratch/accounting")")
  fi
  [ "${#faults[@]}" -eq 0 ]
}

# Counts the lines of the ledger lost, doubled and misfiled across the
# archives $2 (February's) and $3 (March's) and the log; each finding on
# standard error. February's archive holds the log as its roll-over began,
# or, with $1 = 1, that with the lines logged before the run that finished
# it; March's holds every line from the one February's trim kept on, and
# April's callers logged before its roll-over; the log of April the line
# before April's first and April's lines.
stage_account() {
  awk -v rerun="$1" -v a2="$2" -v a3="$3" -v logf="$board/CALLER1" -v stars="$stars" \
    -v original="$(wc -l < "$stage/original")" -v since_file="$scratch/since-a" '
    function load(file, into,   line) {
      while ((getline line < file) > 0) {
        sub(/\r$/, "", line)
        if (line != stars) into[line]++
      }
      close(file)
    }
    function note(what, t) { print what ": " t > "/dev/stderr" }
    {
      n++
      month[n] = $1 + 0
      text[n] = substr($0, index($0, "\t") + 1)
      if (n <= original) in_original[text[n]] = 1
      if (feb_kept == "" && month[n] >= 3 && n > 1) feb_kept = text[n - 1]
      if (apr_kept == "" && month[n] == 4 && n > 1) apr_kept = text[n - 1]
    }
    END {
      load(a2, in2); load(a3, in3); load(logf, inlog); load(since_file, since)
      for (line in in2) {
        if ((line in in_original) || (rerun && (line in since))) continue
        misfiled++
        note("in 0295C001", line)
      }
      for (i = 1; i <= n; i++) {
        t = text[i]; m = month[i]
        c2 = (t in in2) ? in2[t] : 0
        c3 = (t in in3) ? in3[t] : 0
        cl = (t in inlog) ? inlog[t] : 0
        if (c2 + c3 + cl == 0) { lost++; note("lost", t); continue }
        if (c2 > 1) { doubled++; note("twice in 0295C001", t) }
        if (c3 > 1) { doubled++; note("twice in 0395C001", t) }
        if (cl > 1) { doubled++; note("twice in the log", t) }
        own_log = m == 4 || t == apr_kept
        if ((t in in_original) && !c2) { misfiled++; note("not in 0295C001", t) }
        if ((m == 3 || t == feb_kept) && !c3) { misfiled++; note("not in 0395C001", t) }
        if (m < 3 && t != feb_kept && c3) { misfiled++; note("in 0395C001", t) }
        if (own_log && !cl) { lost++; note("not in the log", t) }
        if (!own_log && cl) { doubled++; note("still in the log", t) }
      }
      for (i = 1; i <= n; i++) logged[text[i]] = 1
      for (line in in2) if (!(line in logged)) { strays++; note("not logged, in 0295C001", line) }
      for (line in in3) if (!(line in logged)) { strays++; note("not logged, in 0395C001", line) }
      for (line in inlog) if (!(line in logged)) { strays++; note("not logged, in the log", line) }
      print lost + 0, doubled + 0, misfiled + 0, strays + 0
    }' "$scratch/ledger"
}

follow_names=("" "the same node again that day" "node 2 first, then node 1"
  "callers of the 1st logged, then node 1 that day" "node 1 the next day"
  "callers of the 2nd logged, then node 1 the next day"
  "callers of March and April logged, then node 1 on 1 April")

# Follows the state that the kill "$2 ..." leaves on a fresh board with
# each of the six, the kill made anew for each: the journal holds the
# identities of the log and the count file, which a copy of the board would
# not keep. $1 names the state. Adds to the kill's figures.
stage_follow_ups() {
  local state=$1 follow all_killed=1
  shift
  for follow in 1 2 3 4 5 6; do
    sweep_fresh_board "$stage"
    "$@" || all_killed=0
    follow_ups=$((follow_ups + 1))
    if stage_follow "$follow"; then
      echo "$follow ok" >> "$scratch/stage-tally"
      [ "$verbose" -eq 1 ] && echo "$state, then $follow (${follow_names[follow]}): ok"
    else
      echo "$follow failed" >> "$scratch/stage-tally"
      failed_follow_ups=$((failed_follow_ups + 1))
      echo "$state, then $follow (${follow_names[follow]}): $(printf '%s; ' "${faults[@]}")"
    fi
    lost=$((lost + f_lost)) doubled=$((doubled + f_doubled)) misfiled=$((misfiled + f_misfiled))
    others=$((others + f_others))
  done
  states_killed=$((states_killed + all_killed))
}

# The stage swept with each kill in $stage_kills, every $step-th point from
# $first (to $last where set); prints the table and gives 1 when anything
# was lost, doubled, misfiled or otherwise wrong.
archiver_stage_sweep() {
  local kill i end name k points states_killed rows=() any=0
  local total_states=0 total_follow_ups=0 total_failed=0
  stage_board
  board=$scratch/work/board
  sweep_fresh_board "$stage"
  stage_list_run
  if [ "$stage_first" -eq 0 ] || [ "$stage_last" -eq 0 ]; then
    echo "archiver: the traced run forked no archiver or published no copy" >&2
    return 1
  fi
  local run_calls=("${calls[@]}")
  stage_list_archiver
  if [ "${#archiver_points[@]}" -eq 0 ]; then
    echo "archiver: the archiver's traced run failed" >&2
    return 1
  fi
  : > "$scratch/stage-tally"
  for kill in $stage_kills; do
    points=0 states_killed=0 follow_ups=0 failed_follow_ups=0 lost=0 doubled=0 misfiled=0 others=0
    if [ "$kill" = archiver ]; then
      end=${#archiver_points[@]}
      [ "$last" -gt 0 ] && [ "$last" -lt "$end" ] && end=$last
      for ((i = first; i <= end; i += step)); do
        read -r name k <<< "${archiver_points[i - 1]}"
        points=$((points + 1))
        stage_follow_ups "archiver: point $i ($name #$k of a process of the archiver)" \
          stage_kill_in_archiver "$name" "$k"
      done
    else
      end=$stage_last
      if [ "$last" -gt 0 ] && [ $((stage_first + last - 1)) -lt "$end" ]; then
        end=$((stage_first + last - 1))
      fi
      for ((i = stage_first + first - 1; i <= end; i += step)); do
        calls=("${run_calls[@]}")
        point_of "$i"
        points=$((points + 1))
        local run_alone=()
        [ "$kill" = run ] && run_alone=(alone)
        stage_follow_ups "$kill: call $i of the run ($point_name #$point_k)" \
          run_killed "$point_name" "$point_k" "${run_alone[@]}"
      done
    fi
    rows+=("$(printf '%-9s %7d %7d %10d %7d %6d %8d %9d %6d' "$kill" "$points" "$states_killed" \
      "$follow_ups" "$failed_follow_ups" "$lost" "$doubled" "$misfiled" "$others")")
    [ $((lost + doubled + misfiled + others)) -eq 0 ] || any=1
    total_states=$((total_states + points)) total_follow_ups=$((total_follow_ups + follow_ups))
    total_failed=$((total_failed + failed_follow_ups))
  done
  echo "archiver stage: the run's calls $stage_first to $stage_last of ${#run_calls[@]}" \
    "(the archiver's fork to the copy's publication); ${#archiver_points[@]} in the archiver"
  printf '%-9s %7s %7s %10s %7s %6s %8s %9s %6s\n' kill states killed follow-ups failed lost \
    doubled misfiled other
  printf '%s\n' "${rows[@]}"
  for follow in 1 2 3 4 5 6; do
    echo "follow-up $follow (${follow_names[follow]}):" \
      "$(grep -c "^$follow " "$scratch/stage-tally") followed," \
      "$(grep -c "^$follow failed" "$scratch/stage-tally") failed"
  done
  echo "archiver stage: $total_states states, $total_follow_ups follow-ups, $total_failed failures"
  return "$any"
}
