#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: when everything is already
# installed it does nothing and returns at once, so the build can call it every time.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libglm-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libenet-dev libbullet-dev librecast-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev libboost-dev
  libpq-dev postgresql
  nginx-light chromium
  libstb-dev fontconfig fonts-wqy-microhei
  xvfb xauth libgl1-mesa-dri xdotool
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo -n)
else
  echo "setup: these Debian packages are missing and I cannot install them without root or" >&2
  echo "       password-less sudo: ${missing[*]}" >&2
  echo "       install them (apt-get install ${missing[*]}) and run again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
