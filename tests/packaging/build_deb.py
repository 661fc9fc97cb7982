"""Builds the Debian packages as a developer does, with `dev.sh package`
(dpkg-buildpackage in a clean copy of the checkout), into a folder of their
own, and checks that exactly the expected files came out: the package and
its debug symbols' package. With --same-as, checks that this second build
of the same files is byte for byte the first one."""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys


def digests(folder):
    """{file name: SHA-256} of the .deb files in `folder`."""
    found = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.deb"))):
        with open(path, "rb") as file:
            found[os.path.basename(path)] = hashlib.sha256(file.read()).hexdigest()
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dev_sh")
    parser.add_argument("out_dir")
    parser.add_argument("expected", nargs="+", help="the .deb file names that must come out")
    parser.add_argument("--same-as", help="a folder of an earlier build to compare with")
    a = parser.parse_args()

    shutil.rmtree(a.out_dir, ignore_errors=True)
    result = subprocess.run(["bash", a.dev_sh, "package", a.out_dir], capture_output=True,
                            text=True, check=False, stdin=subprocess.DEVNULL)
    print(result.stdout[-6000:] + result.stderr[-6000:])
    if result.returncode != 0:
        print(f"FAIL: dev.sh package exited {result.returncode}")
        return 1
    made = digests(a.out_dir)
    if sorted(made) != sorted(a.expected):
        print(f"FAIL: made {sorted(made)}, expected {sorted(a.expected)}")
        return 1
    for name, digest in made.items():
        print(f"{digest}  {name}")
    if a.same_as:
        first = digests(a.same_as)
        differ = [name for name in made if first.get(name) != made[name]]
        if differ:
            print(f"FAIL: not the same as the build in {a.same_as}: {differ}")
            return 1
        print(f"ok: byte for byte the build in {a.same_as}")
        # Only the first build's files are kept.
        shutil.rmtree(a.out_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
