#!/usr/bin/env bash
# Installs what building and testing velmora needs on Debian 12: the compiler and build tools,
# MariaDB Connector/C (the direct load), GoogleTest, the MariaDB server the end-to-end tests load into (with the Galera provider and
# rsync for the three-node cluster of the cluster tests), the dBase libraries the
# interoperability tests write tables with, clang's fuzzing runtime, and lintian with dpkg-dev
# for checking the Debian package.
#
#   install-deps.sh [--build]
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# With --build: only the compiler and the build tools (the programs build without the client
# library, and then refuse /direct).
PACKAGES=(cmake ninja-build g++)
if [ "${1:-}" != "--build" ]; then
  PACKAGES+=(libmariadb-dev libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev clang-format
    mariadb-server mariadb-client galera-4 rsync python3 python3-dbf python3-dbfread
    lintian dpkg-dev)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The package starts a system server; the tests start their own on a private socket.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet mariadb 2>/dev/null; then
  $SUDO systemctl stop mariadb || true
fi
