#!/bin/bash
# Lumenpane's developer commands on Debian 12 (bookworm) and 13 (trixie).
# Each installs what is missing first (with apt-get, through sudo when not
# root).
#
#   ./dev.sh run [ARG]   build, then start the program in the current folder
#                        on this session's display; with no display (neither
#                        DISPLAY nor WAYLAND_DISPLAY set) it says so and
#                        stops before installing anything
#   ./dev.sh run --virtual [ARG]
#                        the same on a virtual display of its own (Xvfb):
#                        writes a screenshot once the page has shown to
#                        ./lumenpane-screenshot.png, then ends the program
#   ./dev.sh test        build with warnings as errors, run the whole suite
#   ./dev.sh sanitize    build with address and undefined-behaviour
#                        sanitizers, run the unit and functional tests
#   ./dev.sh bench       build a release, run the benchmark against the engine
#   ./dev.sh fuzz [SECS] build the libFuzzer targets with clang, run each for
#                        SECS seconds (default 60) from the inputs in fuzz/corpus
#   ./dev.sh package [DIR]
#                        build the Debian packages (lumenpane and its -dbgsym)
#                        with dpkg-buildpackage from a clean copy of this
#                        checkout's files, into DIR (default build-package/)
#   ./dev.sh fresh-check RELEASE [WHO]
#                        on a brand-new minimal Debian RELEASE (bookworm or
#                        trixie) made with debootstrap, run the README's
#                        commands as root and as a user with sudo (WHO: root,
#                        user or both); see tests/fresh_check.sh
#
# test and sanitize run CTEST_PARALLEL_LEVEL tests at once (default: one per
# processor).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# What building and running the program need (every command).
run_packages=(
  build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  # Xlib, for showing the page inside a screen saver's window; the screen
  # saver extension's client library and the Wayland idle-inhibit protocol
  # (with wayland-scanner), for keeping the screen on
  libx11-dev libxss-dev wayland-protocols libwayland-bin
  # the application icon's PNG sizes and resource bundle
  librsvg2-bin libglib2.0-dev-bin
  # the design's font; emoji in colour on the page
  fonts-wine fonts-noto-color-emoji
  # the web page's sandbox
  bubblewrap xdg-dbus-proxy
  # systemd's notify protocol (readiness, status, watchdog) for the user unit
  libsystemd-dev
)

# Debian 13's Adwaita keeps its full-colour icons, the error boxes' among
# them, in a package of their own.
release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
[ "$release" = bookworm ] || run_packages+=(adwaita-icon-theme-legacy)

# What run --virtual adds: the virtual display (and xauth, for the README's
# xvfb-run line), xwininfo to see the window, import and convert for the
# screenshot.
virtual_packages=(xvfb xauth x11-utils imagemagick)

# What building the Debian package adds (package; test builds it too).
package_packages=(
  debhelper dpkg-dev
)

# What the test suite adds (test, sanitize).
test_packages=(
  googletest libgtest-dev xvfb xauth libxtst-dev x11-utils xdotool imagemagick
  # one LLVM on both releases, for the style tests and fuzzing
  clang-format-19 clang-tidy-19
  # the screen saver and the screen locker that run the program as their hack;
  # xset for the kiosk session; systemd-analyze for the user unit
  xscreensaver xsecurelock x11-xserver-utils systemd
  # Wayland compositors for the tests on Wayland (cage needs Xwayland to
  # start) and cage's screenshot tool
  weston cage xwayland grim
  # sway, whose outputs a test turns while the program runs (swaymsg)
  sway
  # wayland-info: the outputs a compositor announces
  wayland-utils
  # a session bus of the tests' own, for a desktop's idle service
  dbus-daemon
  # the desktops' own compositors, headless: GNOME Shell (with mutter) and
  # KDE's KWin, and the protocol KWin's fake input is typed through
  gnome-shell kwin-wayland plasma-wayland-protocols
  # certificates and an HTTPS server for the TLS tests
  openssl
  # packaging and its checks
  libglib2.0-bin dpkg-dev file desktop-file-utils appstream lintian man-db groff-base
  python3 "${package_packages[@]}"
)
# A real dashboard for the page to show (netdata's web server and its
# dashboard; installing it may start its service on 127.0.0.1:19999). Debian
# 13 has no netdata; there its test skips, saying so.
[ "$release" != bookworm ] || test_packages+=(netdata)

# What the benchmark adds (bench).
bench_packages=(
  xvfb xauth python3
  # the desktop conditions: a session bus with the accessibility bus (gdbus
  # starts it), and a window manager
  dbus at-spi2-core libglib2.0-bin openbox
  # Chromium, for its row (--extra); start-up profiles (profile_start.py)
  chromium valgrind strace linux-perf
)

# What fuzzing adds (fuzz).
fuzz_packages=(
  clang-19 libclang-rt-19-dev
)

# How long apt may wait for another package manager to let go of its locks.
apt_lock_timeout=600

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt-get install waits for dpkg's lock by itself; apt-get update does not
# wait for the package lists' lock, so it is retried here until that is free.
# What a try prints is shown once it has got the lock (or failed otherwise),
# so the wait is one line.
update_package_lists() {
  local log out holder said="" deadline=$((SECONDS + apt_lock_timeout))
  log="$(mktemp)"
  out="$(mktemp)"
  until as_root apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" update >"$out" 2>"$log"; do
    if ! grep -q "Could not get lock" "$log" || [ $SECONDS -ge $deadline ]; then
      cat "$out"
      cat "$log" >&2
      rm -f "$log" "$out"
      return 1
    fi
    if [ -z "$said" ]; then
      holder="$(grep -o 'held by process [0-9]* ([^)]*)' "$log" | head -n 1 || true)"
      echo "Waiting for apt's package lists, ${holder:-locked by another package manager}..."
      said=yes
    fi
    sleep 5
  done
  cat "$out"
  cat "$log" >&2
  rm -f "$log" "$out"
}

install_missing() {  # install_missing PACKAGE...
  local missing=() package
  for package in $(printf '%s\n' "$@" | sort -u); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  echo "(If another package manager is running, this waits up to $((apt_lock_timeout / 60)) minutes for it.)"
  update_package_lists
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_lock_timeout" \
    install -y --no-install-recommends "${missing[@]}"
}

# Configures quietly (warnings and errors still show; the rest only when it
# fails), so that a build with nothing to do prints nothing.
build() {  # build DIR [CMAKE ARGS...]; builds $build_target, or everything
  local dir="$1"
  shift
  mkdir -p "$dir"
  if ! cmake -S "$here" -B "$dir" -DCMAKE_TARGET_MESSAGES=OFF "$@" >"$dir/configure.log"; then
    cat "$dir/configure.log"
    return 1
  fi
  cmake --build "$dir" -j"$(nproc)" ${build_target:+--target "$build_target"} -- --no-print-directory
}

fuzz() {  # fuzz SECONDS: each target from fuzz/corpus; new inputs stay in build-fuzz
  local seconds="$1" dir="$here/build-fuzz" target log
  mkdir -p "$dir/crashes"
  for target in first_line command_line address; do
    mkdir -p "$dir/corpus/$target"
    log="$dir/fuzz_$target.log"
    echo "Fuzzing $target for $seconds s (log: $log)"
    if ! "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/crashes/$target-" "$dir/corpus/$target" \
      "$here/fuzz/corpus/$target" >"$log" 2>&1; then
      tail -n 40 "$log"
      echo "fuzz_$target found a failure: the input is in $dir/crashes/"
      return 1
    fi
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$log" | tr '\n' ' '
    echo
  done
}

# Builds the Debian packages from a clean copy of the checkout's files
# (tracked, and untracked ones git does not ignore; every file where this is
# no git checkout), since dpkg-buildpackage builds in the source folder and
# writes beside it; moves the .deb files into DIR.
make_package() {  # make_package DIR
  local out="$1" work status=0
  work="$(mktemp -d "${TMPDIR:-/tmp}/lumenpane-package.XXXXXX")"
  mkdir "$work/lumenpane"
  if git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$here" ls-files -z --cached --others --exclude-standard |
      tar -C "$here" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$work/lumenpane" -xf -
  else
    tar -C "$here" --exclude='./build*' -cf - . | tar -C "$work/lumenpane" -xf -
  fi
  (cd "$work/lumenpane" &&
    DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
      dpkg-buildpackage -us -uc -b) || status=$?
  if [ $status -eq 0 ]; then
    mkdir -p "$out"
    rm -f "$out"/*.deb
    mv "$work"/*.deb "$out"/
    ls -1 "$out"/*.deb
  fi
  rm -rf "$work"
  return $status
}

# Each test that skipped itself, with the reason it gave, from ctest's JUnit
# report FILE (GoogleTest prints "FILE:LINE: Skipped", then the reason; the
# packaging scripts "SKIP: " and the reason).
say_skipped() {  # say_skipped FILE
  [ -f "$1" ] || return 0
  python3 - "$1" <<'PYTHON'
import re, sys, xml.etree.ElementTree as ElementTree
for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    output = case.findtext("system-out", "")
    # GoogleTest's reason, or the line a script prints before its exit code 77.
    said = (re.search(r": Skipped\n(.*?)\n\[  SKIPPED \]", output, re.S) or
            re.search(r"^SKIP: (.*)$", output, re.M))
    reason = " ".join(said.group(1).split()) if said else "no reason given"
    print(f"Skipped {case.get('name')}: {reason}")
PYTHON
}

# Said instead of building when `run` has no display to show the page on.
say_no_display() {
  cat >&2 <<'TEXT'
./dev.sh run: this session has no display: neither DISPLAY (an X server) nor
WAYLAND_DISPLAY (a Wayland compositor) is set, as on a server reached over
ssh, so Lumenpane would have no screen to show its page on. Nothing has been
installed or built.

To try it here, run it on a virtual display of its own:

  ./dev.sh run --virtual

That also installs xvfb, xauth, x11-utils and imagemagick, starts Lumenpane
on a virtual 1920x1080 screen, writes a screenshot to
./lumenpane-screenshot.png once the page has shown, and ends the program.
To see it live instead, run ./dev.sh run in a terminal of a desktop session
(or over ssh -X).
TEXT
}

usage() {  # the comment at the top of this file
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}

# How many tests run at once.
jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

command="${1:-}"
[ $# -gt 0 ] && shift
case "$command" in
  run)
    virtual=""
    if [ "${1:-}" = --virtual ]; then
      virtual=yes
      shift
    elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      say_no_display
      exit 1
    fi
    install_missing "${run_packages[@]}" ${virtual:+"${virtual_packages[@]}"}
    build "$here/build-run" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENPANE_BUILD_TESTS=OFF
    [ -n "$virtual" ] || exec "$here/build-run/src/lumenpane" "$@"
    exec "$here/dev/run_on_virtual_display.sh" "$PWD/lumenpane-screenshot.png" \
      "$here/build-run/src/lumenpane" "$@"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build "$here/build-test" -DCMAKE_BUILD_TYPE=Debug -DLUMENPANE_WERROR=ON
    status=0
    # ctest's output is kept to repeat its verdict as the last line, after
    # the skipped tests.
    ctest --test-dir "$here/build-test" --output-on-failure -j"$jobs" \
      --output-junit "$here/build-test/ctest-results.xml" | tee "$here/build-test/ctest.log" ||
      status=$?
    say_skipped "$here/build-test/ctest-results.xml"
    grep -E '^[0-9]+% tests passed' "$here/build-test/ctest.log" | tail -n 1 || true
    exit $status
    ;;
  sanitize)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DLUMENPANE_WERROR=ON \
      -DLUMENPANE_SANITIZE=ON
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # The unit tests with no leak suppressed; the rest with only the system
    # libraries' leaks that tests/sanitizer/lsan.supp names.
    LSAN_OPTIONS="" \
      ctest --test-dir "$here/build-sanitize" --output-on-failure -j"$jobs" -L unit
    # A copy that the cases run as nobody can read too (a checkout in /root is not).
    suppressions="$(mktemp /tmp/lumenpane-lsan.XXXXXX)"
    trap 'rm -f "$suppressions"' EXIT
    cp "$here/tests/sanitizer/lsan.supp" "$suppressions"
    chmod 644 "$suppressions"
    LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
      ctest --test-dir "$here/build-sanitize" --output-on-failure -j"$jobs" -L "platform|functional"
    ;;
  fuzz)
    install_missing "${run_packages[@]}" "${fuzz_packages[@]}"
    build_target=fuzz_targets build "$here/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMENPANE_BUILD_TESTS=OFF -DLUMENPANE_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
    fuzz "${1:-60}"
    ;;
  package)
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    make_package "$(realpath -m "${1:-$here/build-package}")"
    ;;
  bench)
    install_missing "${run_packages[@]}" "${bench_packages[@]}"
    build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DLUMENPANE_BUILD_TESTS=OFF
    exec python3 "$here/bench/run.py" --program "$here/build-bench/src/lumenpane" "$@"
    ;;
  fresh-check)
    as_root env CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-}" \
      LUMENPANE_FRESH_ROOT="${LUMENPANE_FRESH_ROOT:-}" "$here/tests/fresh_check.sh" "$@"
    ;;
  *)
    usage
    exit 2
    ;;
esac
