#!/usr/bin/env bash
# Installs the Debian 12 packages the suite builds and runs with. Skips apt-get
# entirely when every package is already present.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-mysql qt6-5compat-dev qt6-serialport-dev
  mariadb-server mariadb-client libmariadb-dev
  libespeak-ng-dev espeak-ng-data
  libfreexl-dev libquazip1-qt6-dev
  libfprint-2-dev libglib2.0-dev
  libgtest-dev libgmock-dev
  fonts-wqy-microhei qt6-translations-l10n
  iproute2 openssl
  clang-14 libclang-rt-14-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The server package must not start a system-wide instance; ours runs privately.
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d; chmod +x /usr/sbin/policy-rc.d
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  rm -f /usr/sbin/policy-rc.d
fi
