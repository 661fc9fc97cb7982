"""Runs a command and fails unless it succeeds without a word on either stream.

Validators such as desktop-file-validate print hints and warnings yet exit 0;
here any of them is a failure.
"""

import subprocess
import sys


def main(command):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        print(f"{' '.join(command)}: exit {result.returncode}\n{said}")
        return 1
    print(f"{' '.join(command)}: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
