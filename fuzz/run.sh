#!/bin/sh
# Runs one fuzz target for a bounded time and fails on any crash, leak, timeout or memory blow-up.
#
#   fuzz/run.sh TARGET SECONDS      e.g. fuzz/run.sh text_to_date 60
#
# The libFuzzer build lives in $VELMORA_FUZZ_BUILD (default build-fuzz in the source root) and
# is configured with clang on first use. New inputs go to <build>/fuzz/work/TARGET, the seed
# corpus fuzz/corpus/TARGET is only read; a failing input is saved under
# <build>/fuzz/artifacts/TARGET/ and belongs, once fixed, into the seed corpus, where the
# replay test keeps it checked.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMORA_FUZZ_BUILD:-$root/build-fuzz}
cc=${VELMORA_FUZZ_CC:-clang-14}
cxx=${VELMORA_FUZZ_CXX:-clang++-14}

if [ ! -d "$root/fuzz/corpus/$target" ]; then
  echo "no fuzz target '$target' (no fuzz/corpus/$target)" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DVELMORA_FUZZ=ON -DVELMORA_TESTS=OFF
fi
cmake --build "$build" --target "fuzz_$target"

work=$build/fuzz/work/$target
artifacts=$build/fuzz/artifacts/$target
mkdir -p "$work" "$artifacts"
set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1
if [ -f "$root/fuzz/$target.dict" ]; then
  set -- "$@" -dict="$root/fuzz/$target.dict"
fi

status=0
"$build/fuzz/fuzz_$target" "$@" "$work" "$root/fuzz/corpus/$target" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz_$target failed (exit $status); inputs in $artifacts" >&2
  exit "$status"
fi
echo "fuzz_$target: no failure in $seconds seconds"
