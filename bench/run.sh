#!/usr/bin/env bash
# Builds velmora optimised, installs the peer converter and the MariaDB server if they are
# missing, and runs the side-by-side benchmark (bench.py) and the end-to-end one (load_bench.py:
# convert, then load into a private server) on tables of 100,000 and 1,000,000 records. Options
# (--runs N, --sizes A,B, --work DIR) go to both.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
need=()
command -v pgdbf >/dev/null 2>&1 || need+=(pgdbf)
[ -x /usr/sbin/mariadbd ] || need+=(mariadb-server)
command -v mariadb >/dev/null 2>&1 || need+=(mariadb-client)
if [ ${#need[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq "${need[@]}"
fi
cmake -S . -B build/bench-build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
ninja -C build/bench-build velmora
python3 bench/bench.py build/bench-build/velmora "$@"
echo
python3 bench/load_bench.py build/bench-build/velmora "$@"
