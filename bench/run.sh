#!/usr/bin/env bash
# Builds velmora optimised, installs the peer converter if it is missing, and runs the
# side-by-side benchmark (bench.py) on tables of 100,000 and 1,000,000 records.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v pgdbf >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y -qq pgdbf
fi
cmake -S . -B build/bench-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
ninja -C build/bench-build velmora
python3 bench/bench.py build/bench-build/velmora "$@"
