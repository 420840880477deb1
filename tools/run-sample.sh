#!/usr/bin/env bash
# Builds velmora (installing cmake, ninja and a C++ compiler first when one is missing) and
# converts the bundled sample table, once to a script and once to a dump, in a copy under
# build/sample; prints what was written.
set -euo pipefail
cd "$(dirname "$0")/.."
# Installs the build tools (cmake, ninja, a C++ compiler) when one of them is missing.
if ! command -v cmake >/dev/null 2>&1 || ! command -v ninja >/dev/null 2>&1 ||
  ! command -v c++ >/dev/null 2>&1; then
  bash tools/install-deps.sh --build
fi
cmake -S . -B build/sample-build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_TESTS=OFF >/dev/null
ninja -C build/sample-build velmora
rm -rf build/sample && mkdir -p build/sample/dump
cp samples/CUST.DBF samples/CUST.DBT build/sample/
cp samples/CUST.DBF samples/CUST.DBT build/sample/dump/
(cd build/sample && ../sample-build/velmora cust.dbf) </dev/null
(cd build/sample/dump && ../../sample-build/velmora cust.dbf /dump) </dev/null
echo
echo "---- build/sample/CUST.Sql"
cat build/sample/CUST.Sql
echo "---- build/sample/dump/CUST.Sql"
cat build/sample/dump/CUST.Sql
echo "---- build/sample/dump/CUST.Dmp"
cat -A build/sample/dump/CUST.Dmp
