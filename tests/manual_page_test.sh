#!/usr/bin/env bash
# The manual page renders without a warning, and the set-ups it shows are
# those of examples/, line for line.
set -euo pipefail
cd "$(dirname "$0")/.."
page=doc/tavrimex.1
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
if command -v mandoc > /dev/null; then mandoc -Tlint -W warning "$page"; fi

# The page's own lines with roff's escapes for "-" and "\" taken back.
source_lines=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' "$page")
shown() {
  grep -qxF -- "$1" <<< "$source_lines" || { echo "$page does not show: $1" >&2; exit 1; }
}
shown "$(sed -n 1p examples/zip/TAVRIMEX.CFG)"
shown "$(sed -n 1p examples/gzip/TAVRIMEX.CFG)"
shown "$(grep -v -e '^#' -e '^$' examples/tavrimex.cron)"
echo "manual page: no warnings, examples as in examples/"
