#!/usr/bin/env bash
# Installs every Debian package the engine builds, tests and runs with.
# Idempotent: apt-get update runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache git pkg-config
  zlib1g-dev libucl-dev lzma-dev libjpeg62-turbo-dev libjpeg-turbo-progs libfreetype-dev libode-dev
  liblua5.1-0-dev lua5.1
  libogg-dev libvorbis-dev libvorbisidec-dev libtheora-dev
  libopenal-dev libalut-dev libssl-dev libpsl-dev publicsuffix
  libegl-dev libgles-dev libgles1 libgles2 libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev libfontconfig-dev libpng-dev libsystemd-dev dbus-daemon linux-libc-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libglm-dev libpugixml-dev fonts-dejavu-core
  python3 openssl curl lld
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
