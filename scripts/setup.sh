#!/usr/bin/env bash
# Sets up a Debian 12 machine for Brindell, builds it into build/, and then
#   setup.sh                  only builds (everything: the application, the
#                             tests and the benchmarks)
#   setup.sh run              builds the application alone and starts it
#   setup.sh test             builds everything and runs every test (ctest;
#                             widget tests offscreen)
#   setup.sh install [PREFIX] builds the application alone and installs it
#                             into PREFIX (default ~/.local, no root needed
#                             there): the program in bin/, its menu entry,
#                             icon and data under share/
# Safe to run again: packages already present are not installed twice, and
# what is built already is not built again.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-build}"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev qt6-image-formats-plugins libqt6svg6
  libexiv2-dev libheif-dev libheif-examples
  libavformat-dev libavutil-dev libssl-dev
  libgtest-dev libbenchmark-dev
  libimage-exiftool-perl ffmpeg dbus-daemon
  time openssl dosfstools fusefat
  xvfb at-spi2-core python3-pyatspi
  desktop-file-utils appstream
  fonts-dejavu-core fonts-jetbrains-mono fonts-noto-color-emoji
  fonts-material-design-icons-iconfont
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Starting or installing the program needs the program and its data only
# (the target brindell brings its data into build/share); the tests and
# benchmarks are built for `test` and a plain build.
case "$mode" in
  run|install) cmake --build "$here/build" --target brindell ;;
  *) cmake --build "$here/build" ;;
esac

case "$mode" in
  build) ;;
  run)
    exec "$here/build/bin/brindell"
    ;;
  test)
    cd "$here/build"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
    ;;
  install)
    prefix="$(realpath -m "${2:-$HOME/.local}")"
    cmake --install "$here/build" --prefix "$prefix"
    echo "Installed into $prefix: start Brindell from the applications menu or with $prefix/bin/brindell"
    ;;
  *)
    echo "usage: $0 [build|run|test|install [PREFIX]]" >&2
    exit 2
    ;;
esac
