#!/usr/bin/env bash
# Checks the rules the build cannot: only os/ and screen/ include POSIX
# headers, and only screen/ the terminal's. (Which folder may include which
# is enforced by the build's include paths.)
set -euo pipefail
cd "$(dirname "$0")/.."
posix='<(unistd|fcntl|dirent|poll|signal|spawn|termios|langinfo|locale|strings|time)\.h>|<sys/'
terminal='<(termios\.h|sys/ioctl\.h)>'
status=0
if grep -nE "#include $posix" src/*/*.{h,cc} | grep -vE '^src/(os|screen)/|_test\.cc:'; then
  echo "POSIX headers belong in src/os/ or src/screen/" >&2
  status=1
fi
if grep -nE "#include $terminal" src/*/*.{h,cc} | grep -vE '^src/screen/|_test\.cc:'; then
  echo "terminal headers belong in src/screen/" >&2
  status=1
fi
exit $status
