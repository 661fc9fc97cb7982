"""Checks that `./dev.sh run` without a display says so, and what to do,
before it installs or builds anything.

dev.sh runs from a copy in a scratch checkout with apt-get, sudo, dpkg and
cmake as stubs that fail loudly. Without a display, run must print its
advice, exit 1, call none of them and leave both folders as they were. With
a display, or with --virtual, it goes on to install or build: a stub is
called (which also shows that the stubs would catch it)."""

import os
import sys
import tempfile

from dev_sh_sandbox import DevShSandbox

STUBS = ("apt-get", "apt", "sudo", "dpkg", "cmake")
ADVICE = ("neither DISPLAY (an X server) nor", "./dev.sh run --virtual",
          "Nothing has been\ninstalled or built.")

# name, arguments after `run`, the display variables, whether it stops with advice
CASES = (
    ("neither variable", [], {}, True),
    ("both empty", [], {"DISPLAY": "", "WAYLAND_DISPLAY": ""}, True),
    ("an argument for the program", ["kiosk"], {}, True),
    ("an X display", [], {"DISPLAY": ":99"}, False),
    ("a Wayland display", [], {"WAYLAND_DISPLAY": "wayland-9"}, False),
    ("a virtual display", ["--virtual"], {}, False),
)


def run_case(dev_sh, scratch, name, arguments, display, advice_expected):
    sandbox = DevShSandbox(dev_sh, os.path.join(scratch, name.replace(" ", "_")))
    for stub in STUBS:
        sandbox.stub(stub, 99, f'echo "STUB {stub} CALLED: dev.sh went on to install or build" >&2')
    result = sandbox.run(["run", *arguments], display, capture_output=True)
    calls = sandbox.calls()
    failures = []
    if advice_expected:
        if result.returncode != 1:
            failures.append(f"exit {result.returncode}, expected 1")
        failures += [f"the advice lacks {text!r}" for text in ADVICE if text not in result.stderr]
        if calls:
            failures.append("called before giving its advice:\n" + calls)
        if os.listdir(sandbox.work) or os.listdir(sandbox.checkout) != ["dev.sh"]:
            failures.append(f"wrote files: {os.listdir(sandbox.work)} {os.listdir(sandbox.checkout)}")
    else:
        if ADVICE[0] in result.stdout + result.stderr:
            failures.append("gave the no-display advice although it should go on")
        if not calls:
            failures.append(f"called no stub (exit {result.returncode})")
    if not failures:
        return []
    return [f"{name}: " + "; ".join(failures) + "\n--- output:\n" + result.stdout + result.stderr]


def main(dev_sh):
    with tempfile.TemporaryDirectory() as scratch:
        failures = [failure for case in CASES for failure in run_case(dev_sh, scratch, *case)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
