"""The menu entry's Exec line starts the program in the home folder.

The entry is launched with `gio launch`, as a desktop would, with a stand-in
for the program on PATH that records its working folder and arguments, from
a folder that is not the home folder, for home folders whose names test the
line's quoting.
"""

import os
import subprocess
import sys
import tempfile
import time

HOME_NAMES = [
    # (what the case is, the home folder's name)
    ("a plain name", "home"),
    ("a space", "my home"),
    ("quotes and a dollar sign", "it's \"$HOME\" `x`"),
    ("a backslash", "back\\slash"),
]

STAND_IN = """#!/bin/sh
pwd -P > "$LUMENPANE_TEST_REPORT.part"
printf '%s\\n' "$#" >> "$LUMENPANE_TEST_REPORT.part"
mv "$LUMENPANE_TEST_REPORT.part" "$LUMENPANE_TEST_REPORT"
"""


def launch(desktop_file, program, work, home_name):
    home = os.path.join(work, home_name)
    elsewhere = os.path.join(work, "elsewhere")
    stand_ins = os.path.join(work, "bin")
    report = os.path.join(work, "report")
    for folder in (home, elsewhere, stand_ins):
        os.makedirs(folder, exist_ok=True)
    stand_in = os.path.join(stand_ins, program)
    with open(stand_in, "w", encoding="utf-8") as file:
        file.write(STAND_IN)
    os.chmod(stand_in, 0o755)
    env = dict(os.environ, HOME=home, LUMENPANE_TEST_REPORT=report,
               PATH=stand_ins + os.pathsep + os.environ.get("PATH", ""))
    # No pipes: the program inherits gio's streams and would hold them open.
    with tempfile.TemporaryFile() as log:
        result = subprocess.run(["gio", "launch", desktop_file], cwd=elsewhere, env=env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                check=False, timeout=30)
        if result.returncode != 0:
            log.seek(0)
            return f"gio launch failed: {log.read().decode(errors='replace').strip()}"
    deadline = time.monotonic() + 20
    while not os.path.exists(report):
        if time.monotonic() > deadline:
            return "the program was not started"
        time.sleep(0.1)
    with open(report, encoding="utf-8") as file:
        folder, count = file.read().splitlines()
    expected = os.path.realpath(home)
    if folder != expected:
        return f"started in {folder!r}, not in {expected!r}"
    if count != "0":
        return f"started with {count} arguments, not none"
    return None


def main(desktop_file, program):
    failures = 0
    for case, home_name in HOME_NAMES:
        with tempfile.TemporaryDirectory() as work:
            problem = launch(desktop_file, program, work, home_name)
        print(f"{'FAIL' if problem else 'ok'}: a home folder with {case}"
              + (f": {problem}" if problem else ""))
        failures += bool(problem)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
