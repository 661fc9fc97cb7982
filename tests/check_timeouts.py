#!/usr/bin/env python3
"""Every test in the build folder has a CTest TIMEOUT, so a hang fails
instead of stalling the run. Usage: check_timeouts.py CTEST BUILD_DIR"""
import json
import subprocess
import sys


def main():
    ctest, build_dir = sys.argv[1:3]
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build_dir],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    missing = [test["name"] for test in tests
               if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0
                          for p in test.get("properties", []))]
    for name in missing:
        print(f"{name}: no TIMEOUT")
    print(f"{len(tests) - len(missing)} of {len(tests)} tests have a TIMEOUT")
    return 1 if missing or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
