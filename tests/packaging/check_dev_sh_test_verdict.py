"""Checks that `./dev.sh test` ends on ctest's verdict, after the list of
skipped tests, and exits with ctest's status.

dev.sh runs from a copy in a scratch checkout where apt-get, sudo and cmake
succeed doing nothing, and ctest is a stub that prints a run's lines (the
verdict above its summary, a failure's list and message as ctest does),
writes a JUnit report with one skipped test, and exits with the run's
status."""

import os
import sys
import tempfile

from dev_sh_sandbox import DevShSandbox

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Lumenpane" tests="3" failures="{failures}" skipped="1">
  <testcase name="sandbox.works" status="skipped"><skipped message="skipped"/>
    <system-out>SKIP: no namespaces here\n</system-out></testcase>
  <testcase name="unit.first" status="run"/>
  <testcase name="unit.second" status="run"/>
</testsuite>
"""

# name, ctest's exit status, its verdict, what it prints after the verdict
CASES = (
    ("all passed", 0, "100% tests passed, 0 tests failed out of 3",
     "\nTotal Test time (real) =  12.01 sec"),
    ("one failed", 8, "67% tests passed, 1 tests failed out of 3",
     "\nTotal Test time (real) =  12.01 sec\n\nThe following tests FAILED:\n"
     "\t  3 - unit.second (Failed)\n"),
)


# Writes the report where --output-junit says, prints the run, exits.
CTEST = """while [ $# -gt 0 ]; do
  [ "$1" = --output-junit ] && report="$2"
  shift
done
cat > "$report" <<'XML'
@JUNIT@XML
echo "1/3 Test #1: sandbox.works ....***Skipped   0.01 sec"
echo
echo '@VERDICT@'
printf '%s\\n' '@AFTER@'
[ @STATUS@ -eq 0 ] || echo "Errors while running CTest" >&2"""


def ctest_script(status, verdict, after):
    junit = JUNIT.format(failures=1 if status else 0)
    return (CTEST.replace("@JUNIT@", junit).replace("@VERDICT@", verdict)
            .replace("@AFTER@", after).replace("@STATUS@", str(status)))


def run_case(dev_sh, scratch, name, status, verdict, after):
    sandbox = DevShSandbox(dev_sh, os.path.join(scratch, name.replace(" ", "_")))
    for stub in ("apt-get", "sudo", "cmake"):
        sandbox.stub(stub, 0)
    sandbox.stub("ctest", status, ctest_script(status, verdict, after))
    os.makedirs(os.path.join(sandbox.checkout, "build-test"))
    # Standard error joined to standard output, in the order a terminal shows them.
    result = sandbox.run(["test"], {}, stdout=-1, stderr=-2)
    lines = result.stdout.rstrip("\n").split("\n")
    failures = []
    if "ctest " not in sandbox.calls():
        failures.append("ctest was not run")
    if result.returncode != status:
        failures.append(f"exit {result.returncode}, expected ctest's {status}")
    if lines[-1] != verdict:
        failures.append(f"the last line is {lines[-1]!r}, not the verdict")
    skip = "Skipped sandbox.works: no namespaces here"
    if skip not in lines or lines.index(skip) != len(lines) - 2:
        failures.append(f"{skip!r} is not the line before the verdict")
    if not failures:
        return []
    return [f"{name}: " + "; ".join(failures) + "\n--- output:\n" + result.stdout]


def main(dev_sh):
    with tempfile.TemporaryDirectory() as scratch:
        failures = [failure for case in CASES for failure in run_case(dev_sh, scratch, *case)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
