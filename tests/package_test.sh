#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks its files and
# fields, has lintian check it (any tag fails, the pedantic and the
# informational ones too), installs it into a scratch root with dpkg, rolls
# a board over with the installed program and an installed example set-up,
# and removes the package again, leaving no file behind.
# Usage: tests/package_test.sh BUILD_DIR   (exit 77: skipped)
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
faketime_lib=$("$repo/scripts/faketime-lib.sh") || exit 77
# libfaketime's preload does not run under AddressSanitizer: a sanitized
# build leaves these checks to the ordinary one.
if ldd "$build/tavrimex" 2> /dev/null | grep libasan > /dev/null; then exit 77; fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrimex-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tavrimex_*.deb)

expected="./usr/bin/tavrimex
./usr/lib/tavrimex/archive-7z
./usr/lib/tavrimex/archive-arj
./usr/lib/tavrimex/archive-gzip
./usr/lib/tavrimex/archive-tar
./usr/lib/tavrimex/archive-xz
./usr/lib/tavrimex/archive-zip
./usr/share/doc/tavrimex/README.md
./usr/share/doc/tavrimex/changelog.gz
./usr/share/doc/tavrimex/copyright
./usr/share/doc/tavrimex/examples/7z/TAVRIMEX.CFG
./usr/share/doc/tavrimex/examples/arj/TAVRIMEX.CFG
./usr/share/doc/tavrimex/examples/gzip/TAVRIMEX.CFG
./usr/share/doc/tavrimex/examples/tar/TAVRIMEX.CFG
./usr/share/doc/tavrimex/examples/tavrimex.cron
./usr/share/doc/tavrimex/examples/tavrimex.service
./usr/share/doc/tavrimex/examples/tavrimex.timer
./usr/share/doc/tavrimex/examples/xz/TAVRIMEX.CFG
./usr/share/doc/tavrimex/examples/zip/TAVRIMEX.CFG
./usr/share/man/man1/tavrimex.1.gz"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<< "$listing" | sort)
[ "$files" = "$expected" ] || fail "package files differ: $(diff <(echo "$expected") <(echo "$files"))"
for program in ./usr/bin/tavrimex ./usr/lib/tavrimex/archive-zip ./usr/lib/tavrimex/archive-gzip; do
  grep -q "^-rwxr-xr-x root/root .* $program\$" <<< "$listing" || fail "$program: mode or owner"
done
for field in Maintainer Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
[[ $(dpkg-deb -f "$deb" Suggests) == *zip* ]] || fail "zip not suggested"
# Not a tag of lintian's, down to the pedantic and informational ones: the
# hardening of the program, its stripped sections and every file and field.
command -v lintian > /dev/null || fail "lintian is not installed"
# Its own scratch files (a database of the ELF files it read, which it
# leaves behind) go into the scratch folder too.
status=0
TMPDIR=$work lintian --pedantic --display-info --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 \
  || status=$?
verdict=$(grep -v '^running with root privileges' "$work/lintian.log") || true
[ "$status" -eq 0 ] && [ -z "$verdict" ] || fail "lintian (exit $status): $verdict"

# Installed into a scratch root, with its own dpkg database.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" > "$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log"; fail "dpkg -i"; }
zcat "$root/usr/share/man/man1/tavrimex.1.gz" | groff -man -ww -z 2> "$work/man.log" \
  && [ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "installed manual page"; }

# A board folder set up as the manual page says: a link to the program and
# an example configuration beside it; the run as cron makes it.
board=$work/bbs
mkdir -p "$board/main"
ln -s "$root/usr/bin/tavrimex" "$board/tavrimex"
# Each installed set-up names its guard where the package put it; the
# board here names the same file in the scratch root.
for config in "$root"/usr/share/doc/tavrimex/examples/*/TAVRIMEX.CFG; do
  guard=$(sed -n 1p "$config")
  [ -x "$root$guard" ] && [[ $guard == /usr/lib/tavrimex/archive-* ]] || fail "$config names $guard"
done
sed "1s|^|$root|" "$root/usr/share/doc/tavrimex/examples/zip/TAVRIMEX.CFG" > "$board/TAVRIMEX.CFG"
printf '02-28-95 (23:10) CALLER\r\n' > "$board/main/CALLER1"
(cd / && env -i PATH=/usr/bin:/bin SHELL=/bin/sh TZ=UTC LD_PRELOAD="$faketime_lib" \
  FAKETIME="1995-03-01 00:05:12" FAKETIME_DONT_FAKE_MONOTONIC=1 \
  "$board/tavrimex" "$board/main/CALLER1" < /dev/null > "$work/run.log" 2>&1) \
  || { cat "$work/run.log"; fail "the installed program failed"; }
[ "$(unzip -p "$board/main/0295C001.zip")" = "$(printf '02-28-95 (23:10) CALLER\r')" ] \
  || fail "the archive does not hold the log"

dpkg --root="$root" --force-not-root --log=/dev/null -r tavrimex > "$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log"; fail "dpkg -r"; }
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after removal: $left"
echo "package: $(basename "$deb") builds, installs, runs and removes cleanly"
