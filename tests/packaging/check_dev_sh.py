"""Checks dev.sh's usage: with no command it prints the comment at its top,
without the comment marks and nothing after it, and exits with code 2."""

import subprocess
import sys


def header_comment(path):
    lines = []
    with open(path, encoding="utf-8") as script:
        next(script)  # the #! line
        for line in script:
            if not line.startswith("#"):
                break
            text = line.rstrip("\n")[1:]
            lines.append(text[1:] if text.startswith(" ") else text)
    return lines


def main(dev_sh):
    result = subprocess.run(["bash", dev_sh], capture_output=True, text=True, check=False)
    expected = header_comment(dev_sh)
    printed = result.stdout.splitlines()
    failures = []
    if result.returncode != 2:
        failures.append(f"exit {result.returncode}, expected 2")
    if printed != expected:
        failures.append("printed:\n" + result.stdout + "expected:\n" + "\n".join(expected))
    if result.stderr:
        failures.append("standard error: " + result.stderr)
    if not any("./dev.sh run" in line for line in expected):
        failures.append("the comment names no commands")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
