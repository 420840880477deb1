#!/usr/bin/env bash
# Installs what the tests need, builds velmora with warnings as errors and again with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the whole suite in both builds;
# checks the Debian package with lintian; then the Windows build under wine and a bounded run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash tools/install-deps.sh

echo "== format check"
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null | grep -v '^platform/codepage_tables.cpp$' || true)
if [ -n "$files" ]; then
  clang-format --dry-run --Werror $files
fi

echo "== build (warnings as errors)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_TESTS=ON >/dev/null
ninja -C build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure --timeout 600

echo "== Debian package (lintian)"
rm -f build/release/velmora_*.deb
(cd build/release && cpack -G DEB >/dev/null)
lintian --fail-on error --tag-display-limit 0 build/release/velmora_*.deb

echo "== build (address and undefined-behaviour sanitizers)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=ON >/dev/null
ninja -C build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900

if [ -f tools/ci-win32.sh ]; then
  echo "== Windows build under wine"
  bash tools/ci-win32.sh
fi

if [ -f fuzz/run.sh ]; then
  for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    echo "== fuzzing $target (bounded)"
    VELMORA_FUZZ_BUILD="$root/build/fuzz" sh fuzz/run.sh "$target" "${VELMORA_FUZZ_SECONDS:-60}"
  done
fi
echo "== all tests passed"
