#!/bin/bash
# A newcomer's first hour on a brand-new Debian system, scripted: in a
# minimal root of RELEASE (bookworm or trixie) made with debootstrap, holding
# git, sudo and ca-certificates only, follows the README's "Try it": as root
# in /root, and as a user with sudo in a clone in that user's home, each in a
# root of its own copied afresh and with no display: writes the page and
# url.txt, `./dev.sh run` (its advice, nothing installed), `./dev.sh run
# --virtual` (its screenshot), then `./dev.sh test` (its verdict last).
#
#   tests/fresh_check.sh RELEASE [WHO]   WHO: root, user or both (default)
#
# Run as root (./dev.sh fresh-check does). The debootstrapped root is kept
# in ${LUMENPANE_FRESH_ROOT:-/var/tmp/lumenpane-fresh}/RELEASE-base and made
# again only when missing; each run copies it and clones this checkout's
# committed HEAD into the copy. In a chroot the kernel gives no process a
# user namespace, so for the user the page runs without WebKit's sandbox and
# the suite skips the sandbox's own checks, saying so; root's bubblewrap
# needs none, and with the root bound onto itself the page has its sandbox.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release="${1:?which release: bookworm or trixie}"
who="${2:-both}"
place="${LUMENPANE_FRESH_ROOT:-/var/tmp/lumenpane-fresh}"
base="$place/$release-base"
user=newcomer

case "$release" in bookworm | trixie) ;; *) echo "not a release this checks: $release" >&2; exit 2 ;; esac
case "$who" in root | user | both) ;; *) echo "WHO is root, user or both" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_check.sh runs as root (it makes a chroot)" >&2; exit 2; }

if [ ! -x "$base/usr/bin/sudo" ]; then
  command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap
  echo "Making a minimal $release root in $base"
  rm -rf "$base"
  mkdir -p "$base"
  debootstrap --variant=minbase --include=git,sudo,ca-certificates "$release" "$base" \
    http://deb.debian.org/debian >"$base.log" 2>&1 || { tail -n 20 "$base.log"; exit 1; }
fi

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
  mounted=()
}
trap unmount_all EXIT

# The README's commands, word for word, in a fresh clone, each checked.
try_it='#!/bin/bash
set -euo pipefail
fail() { echo "FAILED: $*" >&2; exit 1; }
logs="$(mktemp -d)"
printf '"'"'<h1 style="font: 12vw sans-serif">Hello</h1>\n'"'"' > hello.html
printf '"'"'%s/hello.html\r\n'"'"' "$PWD" > url.txt

echo "== ./dev.sh run, with no display"
dpkg-query -W -f "\${Package}\n" >"$logs/before"
status=0
./dev.sh run >"$logs/run" 2>&1 || status=$?
cat "$logs/run"
dpkg-query -W -f "\${Package}\n" >"$logs/after"
[ "$status" -eq 1 ] || fail "./dev.sh run with no display ended with $status, not 1"
grep -q "^  ./dev.sh run --virtual$" "$logs/run" || fail "./dev.sh run gave no advice"
cmp -s "$logs/before" "$logs/after" || fail "./dev.sh run installed packages before its advice"
[ ! -e build-run ] || fail "./dev.sh run built before its advice"
echo "./dev.sh run: its advice, and nothing installed or built"

echo "== ./dev.sh run --virtual"
./dev.sh run --virtual
[ -s lumenpane-screenshot.png ] || fail "no ./lumenpane-screenshot.png"
colours="$(convert lumenpane-screenshot.png -format %k info:)"
corner="$(convert lumenpane-screenshot.png -crop 1x1+40+1040 -depth 8 txt:- | grep -o "#[0-9A-F]\{6\}")"
[ "$colours" -gt 1 ] && [ "$corner" = "#FFFFFF" ] ||
  fail "the screenshot shows no page ($colours colours, $corner at 40,1040)"
echo "./dev.sh run --virtual: the page on its screenshot ($colours colours)"

echo "== ./dev.sh test"
status=0
./dev.sh test | tee "$logs/test" || status=$?
last="$(tail -n 1 "$logs/test")"
[[ "$last" =~ ^[0-9]+%\ tests\ passed,\ [0-9]+\ tests\ failed\ out\ of\ [0-9]+$ ]] ||
  fail "the last line of ./dev.sh test is not its verdict: $last"
[ "$status" -eq 0 ] || fail "./dev.sh test ended with $status"
echo "./dev.sh test: passed, and ends on its verdict"
'

check_as() {  # check_as root|user: a fresh copy of the base, the commands in it
  local root="$place/$release-$1" home=/root owner=root
  rm -rf "$root"
  cp -a "$base" "$root"
  local target
  # The root a mount point of its own, as schroot and systemd-nspawn make
  # it: else root's bubblewrap can't make / a slave mount and gives up.
  mount --bind "$root" "$root"
  mounted+=("$root")
  for target in proc sys dev dev/pts dev/shm; do
    case "$target" in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sysfs "$root/sys" ;;
      dev | dev/pts) mount --bind "/$target" "$root/$target" ;;
      dev/shm) mount -t tmpfs tmpfs "$root/dev/shm" ;;
    esac
    mounted+=("$root/$target")
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # A machine knows its own name (else sudo says it can't resolve it).
  echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
  printf '%s' "$try_it" >"$root/usr/local/bin/lumenpane-try-it"
  chmod 755 "$root/usr/local/bin/lumenpane-try-it"
  if [ "$1" = user ]; then
    chroot "$root" useradd --create-home --shell /bin/bash "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
    chmod 440 "$root/etc/sudoers.d/$user"
    home="/home/$user"
    owner="$user"
  fi
  git clone --quiet --no-local "$here" "$root$home/lumenpane"
  chroot "$root" chown -R "$owner:$owner" "$home/lumenpane"
  local jobs="CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-4}" status=0 started=$SECONDS
  echo "== $(date -u +%H:%M:%S) $release, as $owner in $home/lumenpane (a fresh root in $root)"
  if [ "$1" = root ]; then
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root "$jobs" bash -c "cd /root/lumenpane && lumenpane-try-it" || status=$?
  else
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      su - "$user" -c "cd lumenpane && $jobs lumenpane-try-it" || status=$?
  fi
  unmount_all
  echo "== $(date -u +%H:%M:%S) $release, as $owner: $([ $status -eq 0 ] && echo passed || echo "FAILED ($status)") in $(((SECONDS - started) / 60)) min"
  return $status
}

result=0
if [ "$who" != user ]; then check_as root || result=1; fi
if [ "$who" != root ]; then check_as user || result=1; fi
exit $result
