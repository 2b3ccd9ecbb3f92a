#!/usr/bin/env bash
# Installs every Debian package Quelvo needs to build, test and run, skipping those already present.
# Safe to run again; works as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  qt6-base-dev
  libtag1-dev zlib1g-dev
  libmediainfo0v5 libmediainfo-dev
  ffmpeg
  # The probe helper links ffmpeg's libraries (the same ones the ffmpeg package uses).
  libavformat-dev libavcodec-dev libavutil-dev
  libgtest-dev libgmock-dev googletest
  # A private session bus for the desktop-notification test.
  dbus-daemon
  # The font the window pictures and the style test draw with.
  fonts-dejavu-core fontconfig
  git
  # The sanitizer pass and the fuzz harnesses: clang with its runtimes (libFuzzer among them).
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
