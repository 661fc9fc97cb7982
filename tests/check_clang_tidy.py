#!/usr/bin/env python3
"""Runs clang-tidy, with the checks of .clang-tidy, on every C++ file under
src/, and fails when it warns. Usage: check_clang_tidy.py CLANG_TIDY SOURCE_DIR BUILD_DIR"""
import concurrent.futures
import pathlib
import subprocess
import sys

# Four at a time: the machine is shared with the rest of the suite.
WORKERS = 4


def main():
    clang_tidy, source_dir, build_dir = sys.argv[1:4]
    files = sorted(str(f) for f in pathlib.Path(source_dir, "src").rglob("*.cpp"))

    def tidy(file):
        run = subprocess.run([clang_tidy, "--quiet", "-p", build_dir, file],
                             capture_output=True, text=True)
        return file, run.returncode, run.stdout

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for file, code, output in pool.map(tidy, files):
            if code != 0:
                failed += 1
                print(output or f"{file}: clang-tidy exited with {code}")
    print(f"{len(files) - failed} of {len(files)} files clean")
    return 1 if failed or not files else 0


if __name__ == "__main__":
    sys.exit(main())
