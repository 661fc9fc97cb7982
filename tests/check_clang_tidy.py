#!/usr/bin/env python3
"""Runs clang-tidy, with the checks of .clang-tidy, on every C++ file under
src/, and fails when it warns. Usage: check_clang_tidy.py CLANG_TIDY SOURCE_DIR BUILD_DIR

A file found clean is remembered in BUILD_DIR/clang-tidy-clean/ under a key
made of all that its analysis reads: clang-tidy itself, the .clang-tidy files
above it, its compile command, and the contents of the file and of every
header the build's compiler read for it (as its dependency file lists them).
A later run skips a file whose key is remembered. Only clean results are
kept, so a warning shows on every run until it is mended. Where a file's
dependency file is missing or older than a file it lists (the build has not
caught up with an edit), the file is analysed and nothing is remembered."""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import shlex
import subprocess
import sys

# At most four at a time, and no more than the processors this may run on:
# the machine is shared with the rest of the suite. The test claims as many
# of ctest's slots (tests/CMakeLists.txt).
WORKERS = max(1, min(4, len(os.sched_getaffinity(0))))


def tool_identity(clang_tidy):
    """What tells one clang-tidy from another: its version and its binary."""
    version = subprocess.run([clang_tidy, "--version"], capture_output=True, text=True,
                             check=True).stdout
    binary = pathlib.Path(clang_tidy)
    if not binary.is_absolute():
        binary = pathlib.Path(subprocess.run(["sh", "-c", 'command -v "$0"', clang_tidy],
                                             capture_output=True, text=True).stdout.strip())
    found = binary.resolve().stat()
    return f"{version}\n{binary.resolve()} {found.st_size} {found.st_mtime_ns}"


def configs_above(file, source_dir):
    """The .clang-tidy files clang-tidy reads for `file`, nearest last."""
    found, folder = [], pathlib.Path(file).parent
    while True:
        if (folder / ".clang-tidy").is_file():
            found.append(folder / ".clang-tidy")
        if folder == source_dir or folder == folder.parent:
            return list(reversed(found))
        folder = folder.parent


def dependency_file(entry):
    """The build's dependency file for a compile command, or None."""
    words = shlex.split(entry["command"])
    if "-o" not in words[:-1]:
        return None
    return pathlib.Path(entry["directory"], words[words.index("-o") + 1] + ".d")


def listed_files(depfile):
    """The files a dependency file lists ("target: file file \\\\n file ...")."""
    text = depfile.read_text(encoding="utf-8").replace("\\\n", " ")
    _, _, files = text.partition(": ")
    names, name = [], ""
    words = iter(files.split(" "))
    for word in words:
        if word.endswith("\\"):  # an escaped space
            name += word[:-1] + " "
            continue
        name += word
        if name.strip():
            names.append(name.strip())
        name = ""
    return names


def clean_key(file, entry, tool, source_dir):
    """The key of `file`'s clean result, or None where it can't be trusted."""
    depfile = dependency_file(entry) if entry else None
    if depfile is None or not depfile.is_file():
        return None
    made = depfile.stat().st_mtime_ns
    inputs = [pathlib.Path(file), *configs_above(file, source_dir)]
    inputs += [pathlib.Path(entry["directory"], name) for name in listed_files(depfile)]
    digest = hashlib.sha256(tool.encode())
    digest.update(json.dumps([entry["directory"], entry["command"]]).encode())
    for path in inputs:
        try:
            if path.stat().st_mtime_ns > made and path.suffix != ".clang-tidy":
                return None  # changed since the build read it
            digest.update(f"\0{path}\0".encode() + path.read_bytes())
        except OSError:
            return None
    return digest.hexdigest()


def main():
    clang_tidy, source_dir, build_dir = sys.argv[1:4]
    source_dir = pathlib.Path(source_dir).resolve()
    files = sorted(str(f) for f in source_dir.joinpath("src").rglob("*.cpp"))
    with open(pathlib.Path(build_dir, "compile_commands.json"), encoding="utf-8") as listing:
        commands = {str(pathlib.Path(e["file"]).resolve()): e for e in json.load(listing)}
    remembered = pathlib.Path(build_dir, "clang-tidy-clean")
    remembered.mkdir(exist_ok=True)
    tool = tool_identity(clang_tidy)

    def tidy(file):
        key = clean_key(file, commands.get(file), tool, source_dir)
        if key and (remembered / key).exists():
            return file, 0, "", True
        run = subprocess.run([clang_tidy, "--quiet", "-p", build_dir, file],
                             capture_output=True, text=True)
        if run.returncode == 0 and key:
            (remembered / key).touch()
        return file, run.returncode, run.stdout, False

    failed = kept = 0
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for file, code, output, was_kept in pool.map(tidy, files):
            kept += was_kept
            if code != 0:
                failed += 1
                print(output or f"{file}: clang-tidy exited with {code}")
    print(f"{len(files) - failed} of {len(files)} files clean "
          f"({kept} unchanged since a clean run, {WORKERS} at a time)")
    return 1 if failed or not files else 0


if __name__ == "__main__":
    sys.exit(main())
