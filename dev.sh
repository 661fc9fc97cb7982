#!/bin/bash
# Lumenpane's developer commands on Debian 12. Each installs what is missing
# first (with apt-get, through sudo when not root).
#
#   ./dev.sh run [ARG]   build, then start the program in the current folder
#   ./dev.sh test        build with warnings as errors, run the whole suite
#   ./dev.sh sanitize    build with address and undefined-behaviour
#                        sanitizers, run the unit and functional tests
#   ./dev.sh bench       build a release, run the benchmark against the engine
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

packages=(
  # build
  build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  # the design's font
  fonts-wine
  # tests
  googletest libgtest-dev xvfb xauth libx11-dev libxtst-dev x11-utils xdotool imagemagick
  clang-format
  # icon, packaging and its checks
  librsvg2-bin libglib2.0-dev-bin libglib2.0-bin dpkg-dev file desktop-file-utils appstream
  lintian man-db groff-base
  # benchmark
  python3
)

install_missing() {
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {  # build DIR [CMAKE ARGS...]
  local dir="$1"
  shift
  cmake -S "$here" -B "$dir" "$@"
  cmake --build "$dir" -j"$(nproc)"
}

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
  run)
    install_missing
    build "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENPANE_BUILD_TESTS=OFF
    exec "$here/build/src/lumenpane" "$@"
    ;;
  test)
    install_missing
    build "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DLUMENPANE_WERROR=ON
    ctest --test-dir "$here/build-test" --output-on-failure -j"$(nproc)"
    ;;
  sanitize)
    install_missing
    build "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DLUMENPANE_WERROR=ON \
      -DLUMENPANE_SANITIZE=ON
    export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$here/build-sanitize" --output-on-failure -j"$(nproc)" -L 'unit|functional'
    ;;
  bench)
    install_missing
    build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DLUMENPANE_BUILD_TESTS=OFF
    exec python3 "$here/bench/run.py" --program "$here/build-bench/src/lumenpane" "$@"
    ;;
  *)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
