#!/usr/bin/env bash
# Runs the scheduling examples (examples/tavrimex.cron, tavrimex.service and
# tavrimex.timer) as cron and systemd run them, against a scratch board of
# two nodes with the built program: every node rolls over, one that fails
# does not stop the other, the cron line prints (and so makes cron mail)
# only when a node failed, and the unit files pass systemd's own check, or
# a parse check where systemd is missing.
# Usage: tests/scheduling_test.sh path/to/tavrimex   (exit 77: skipped)
set -euo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
# The date is pinned by libfaketime, whose preload does not run under
# AddressSanitizer: a sanitized build (which has the test clock) is pinned
# through TAVRIMEX_TEST_CLOCK instead.
if ldd "$program" 2> /dev/null | grep libasan > /dev/null; then
  clock=(TAVRIMEX_TEST_CLOCK="1995-03-01 00:05:12")
else
  faketime_lib=$("$repo/scripts/faketime-lib.sh") || exit 77
  clock=(LD_PRELOAD="$faketime_lib" FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-schedule-XXXXXX")
trap 'rm -rf "$work"' EXIT
board=$work/opt/bbs
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The board the examples name, below the scratch folder; one log per node.
make_board() {
  rm -rf "$work/opt" "$work/home"
  mkdir -p "$board/main" "$work/home"
  ln -s "$program" "$board/tavrimex"
  sed "1s|^/usr/lib/tavrimex/|$repo/archivers/|" "$repo/examples/zip/TAVRIMEX.CFG" > "$board/TAVRIMEX.CFG"
  for n in "$@"; do printf '02-28-95 (23:10) CALLER %s\r\n' "$n" > "$board/main/CALLER$n"; done
}

# Runs a command line with /bin/sh as cron runs a job: a bare environment,
# no terminal, in HOME; the date pinned to the 1st.
as_scheduler() {
  (cd "${2:-$work/home}" && setsid env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$work/home" \
    TZ=UTC "${clock[@]}" /bin/sh -c "$1" < /dev/null)
}

rolled() {
  for n in "$@"; do
    [ -s "$board/main/0295C00$n.zip" ] || fail "$what: no archive of node $n"
    [ "$(stat -c %a "$board/main/0295C00$n.zip")" = 600 ] || fail "$what: archive of node $n not private"
    head -c 62 "$board/main/CALLER$n" | grep -qx '\*\{62\}' || fail "$what: log of node $n not rolled"
  done
}

# cron: one job line, five time fields, no "%" (cron makes it a line end).
mapfile -t jobs < <(grep -v -e '^#' -e '^[[:space:]]*$' "$repo/examples/tavrimex.cron")
[ ${#jobs[@]} -eq 1 ] || fail "tavrimex.cron: ${#jobs[@]} job lines"
read -r f1 f2 f3 f4 f5 command <<< "${jobs[0]}"
for field in "$f1" "$f2" "$f3" "$f4" "$f5"; do
  [[ $field =~ ^[0-9*,/-]+$ ]] || fail "tavrimex.cron: bad time field '$field'"
done
[[ $command != *%* ]] || fail "tavrimex.cron: an unescaped % in the command"
command=${command//\/opt\/bbs/$board}

what="cron, both nodes"
make_board 1 2
out=$(as_scheduler "$command")
[ -z "$out" ] || fail "$what: printed (cron would mail): $out"
rolled 1 2

what="cron, node 1 missing"
make_board 2
out=$(as_scheduler "$command")
[[ $out == *"node 1: exit code 1"* ]] || fail "$what: no report of the failed node: $out"
rolled 2

# systemd: the units pass systemd-analyze, else each line is a section, a
# setting or a comment.
units=$work/units
mkdir -p "$units"
for unit in tavrimex.service tavrimex.timer; do
  sed "s|/opt/bbs|$board|g" "$repo/examples/$unit" > "$units/$unit"
done
if command -v systemd-analyze > /dev/null; then
  verdict=$(systemd-analyze verify --man=no "$units/tavrimex.timer" "$units/tavrimex.service" 2>&1) \
    || fail "systemd-analyze: $verdict"
  [ -z "$verdict" ] || fail "systemd-analyze: $verdict"
else
  for unit in tavrimex.service tavrimex.timer; do
    if grep -nvE '^(#.*|\[[A-Za-z]+\]|[A-Za-z]+=.*|)$' "$units/$unit"; then fail "$unit: not a unit file"; fi
  done
fi
setting() { sed -n "s/^$1=//p" "$units/tavrimex.service"; }
service_command=$(setting ExecStart)
service_command=${service_command//\$\$/\$}
folder=$(setting WorkingDirectory)
[ "$folder" = "$board" ] || fail "tavrimex.service: WorkingDirectory is not the board's folder"

what="service, both nodes"
make_board 1 2
as_scheduler "umask $(setting UMask) && $service_command" "$folder" > /dev/null \
  || fail "$what: the service failed"
rolled 1 2

what="service, node 1 missing"
make_board 2
if as_scheduler "umask $(setting UMask) && $service_command" "$folder" > /dev/null; then
  fail "$what: the service did not fail"
fi
rolled 2
echo "scheduling examples: all good"
