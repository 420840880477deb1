#!/usr/bin/env bash
# Builds the 32-bit Windows velmora.exe with Debian's mingw-w64 cross compiler into build-win32,
# checks that it needs only system DLLs, and runs the end-to-end checks of tests/win32 under
# wine (headless, in a private prefix). Installs the compiler and wine when they are missing.
# When a Linux velmora is built (build/release, or VELMORA_LINUX_BIN), the outputs of both
# programs for the same tables are compared byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${VELMORA_WIN32_BUILD:-$root/build-win32}
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

need=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
if ! command -v wine >/dev/null 2>&1 || ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null |
  grep -q "install ok installed"; then
  need+=(wine wine32:i386)
fi
if [ ${#need[@]} -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

echo "== Windows build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON >/dev/null
ninja -C "$build" velmora
i686-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -I"$root" \
  tests/win32/platform_check.cpp platform/profile_windows.cpp "$build/libvelmora_platform.a" \
  -static -o "$build/platform_check.exe"

echo "== DLLs velmora.exe needs"
dlls=$(i686-w64-mingw32-objdump -p "$build/velmora.exe" | sed -n 's/^\s*DLL Name: //p')
echo "$dlls"
if echo "$dlls" | grep -viqE '^(kernel32|user32|msvcrt|advapi32)\.dll$'; then
  echo "velmora.exe needs a DLL that is no part of the system" >&2
  exit 1
fi

linux=${VELMORA_LINUX_BIN:-}
if [ -z "$linux" ]; then
  for b in build/release/velmora build/velmora; do
    if [ -x "$b" ]; then linux=$b; break; fi
  done
fi

echo "== wine checks"
timeout 900 /usr/bin/python3 tests/win32/run_tests.py --exe "$build/velmora.exe" \
  --check "$build/platform_check.exe" ${linux:+--linux "$linux"}

if command -v cpack >/dev/null 2>&1; then
  echo "== Windows package"
  rm -f "$build"/velmora-*-win32.zip
  (cd "$build" && cpack -G ZIP >/dev/null && ls ./*.zip)
  # The program with its README and licence beside it, as CR LF text.
  /usr/bin/python3 - "$build"/velmora-*-win32.zip <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = sorted(z.namelist())
    if names != ["LICENSE.txt", "README.txt", "velmora.exe"]:
        sys.exit("unexpected zip contents: %s" % names)
    for name in ("LICENSE.txt", "README.txt"):
        text = z.read(name)
        if not text or text.count(b"\n") != text.count(b"\r\n"):
            sys.exit("%s is not CR LF text" % name)
EOF
fi
