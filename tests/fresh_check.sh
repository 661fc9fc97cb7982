#!/bin/bash
# A newcomer's first hour on a brand-new Debian system, scripted: makes a
# minimal root of RELEASE (bookworm or trixie) with debootstrap, holding git
# and sudo only, and in it follows the README's "Try it" as root in /root
# and as a user with sudo in a clone in that user's home: `./dev.sh test`,
# then `./dev.sh run` on a virtual display.
#
#   tests/fresh_check.sh RELEASE [WHO]   WHO: root, user or both (default)
#
# Run as root (or through sudo). The root is kept in
# ${LUMENPANE_FRESH_ROOT:-/var/tmp/lumenpane-fresh}/RELEASE and made again
# only when missing; each run clones this checkout's committed HEAD afresh.
# A chroot can't make user namespaces, so there the page runs without
# WebKit's sandbox and the suite skips the sandbox's own cases.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release="${1:?which release: bookworm or trixie}"
who="${2:-both}"
root="${LUMENPANE_FRESH_ROOT:-/var/tmp/lumenpane-fresh}/$release"
user=newcomer

case "$release" in bookworm | trixie) ;; *) echo "not a release this checks: $release" >&2; exit 2 ;; esac
case "$who" in root | user | both) ;; *) echo "WHO is root, user or both" >&2; exit 2 ;; esac
[ "$(id -u)" -eq 0 ] || { echo "fresh_check.sh runs as root (it makes a chroot)" >&2; exit 2; }

if [ ! -x "$root/usr/bin/sudo" ]; then
  command -v debootstrap >/dev/null || apt-get install -y --no-install-recommends debootstrap
  echo "Making a minimal $release root in $root"
  rm -rf "$root"
  mkdir -p "$root"
  debootstrap --variant=minbase --include=git,sudo,ca-certificates "$release" "$root" \
    http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log"; exit 1; }
fi

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap unmount_all EXIT
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  local target="$root$1"
  shift
  mountpoint -q "$target" && return
  mount "$@" "$target"
  mounted+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs tmpfs
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

if ! in_root id "$user" >/dev/null 2>&1; then
  in_root useradd --create-home --shell /bin/bash "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
  chmod 440 "$root/etc/sudoers.d/$user"
fi

# The README's commands, word for word, in a fresh clone; `run` on a
# virtual display, where the program still running after 20 s is a pass.
cat >"$root/usr/local/bin/lumenpane-try-it" <<'SCRIPT'
#!/bin/bash
set -eu
printf '<h1 style="font: 12vw sans-serif">Hello</h1>\n' > /tmp/hello.html
printf '/tmp/hello.html\r\n' > url.txt
./dev.sh test
status=0
xvfb-run -a timeout 20 ./dev.sh run || status=$?
[ "$status" -eq 124 ] || { echo "./dev.sh run ended with $status before 20 s" >&2; exit 1; }
echo "./dev.sh run: the program ran for 20 s"
SCRIPT
chmod 755 "$root/usr/local/bin/lumenpane-try-it"
jobs="CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-4}"

clone_for() {  # clone_for HOME OWNER
  # The README's page, as the other run's user left it, is not this one's.
  rm -f "$root/tmp/hello.html"
  rm -rf "$root$1/lumenpane"
  git clone --quiet --no-local "$here" "$root$1/lumenpane"
  chroot "$root" chown -R "$2:$2" "$1/lumenpane"
}

result=0
if [ "$who" != user ]; then
  clone_for /root root
  echo "== $release, as root in /root"
  in_root "$jobs" bash -c "cd /root/lumenpane && lumenpane-try-it" || result=1
fi
if [ "$who" != root ]; then
  clone_for "/home/$user" "$user"
  echo "== $release, as $user (sudo without a password) in /home/$user"
  in_root su - "$user" -c "cd lumenpane && $jobs lumenpane-try-it" || result=1
fi
exit $result
