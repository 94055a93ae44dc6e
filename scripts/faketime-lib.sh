#!/usr/bin/env bash
# Prints the path of libfaketime's preload library, or fails when it is not
# installed. The one lookup the scripts share (the tests have their own copy
# of the same search in tests/pty_run.cc).
set -euo pipefail
for dir in /usr/lib/*-linux-gnu /usr/lib /usr/lib64 /usr/local/lib; do
  if [ -e "$dir/faketime/libfaketime.so.1" ]; then
    echo "$dir/faketime/libfaketime.so.1"
    exit 0
  fi
done
echo "libfaketime is not installed (Debian package libfaketime)" >&2
exit 1
