#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the sample need,
# when any of them is missing.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev faketime libfaketime zip unzip procps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
