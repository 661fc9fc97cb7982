"""The README's recipes for systemd, as a configuration tool would put them
in place: each ```ini block that begins with a "# ~/.config/systemd/user/..."
line is written to that place in a home of the test's own, and each unit
passes `systemd-analyze --user verify` there (the commands it runs exist,
its timer has its service). A drop-in for lumenpane.service is checked with a
stand-in of that unit, whose verify reads the drop-in too.
Usage: check_readme_units.py README"""

import os
import re
import subprocess
import sys
import tempfile

PLACE = "# ~/.config/systemd/user/"
BLOCK = re.compile(r"^```ini\n(.*?)^```$", re.S | re.M)


def units_in(readme):
    """{path under ~/.config/systemd/user: the block's text}."""
    found = {}
    for block in BLOCK.findall(readme):
        first, _, rest = block.partition("\n")
        if first.startswith(PLACE):
            found[first[len(PLACE):].strip()] = rest
    return found


def main(readme_path):
    with open(readme_path, encoding="utf-8") as file:
        units = units_in(file.read())
    expected = {"screen-off.timer", "screen-off.service", "screen-on.timer",
                "screen-on.service", "lumenpane.service.d/proxy.conf"}
    if set(units) != expected:
        print(f"FAIL: the README's units are {sorted(units)}, not {sorted(expected)}")
        return 1
    with tempfile.TemporaryDirectory() as root:
        config, runtime = os.path.join(root, "config"), os.path.join(root, "runtime")
        folder = os.path.join(config, "systemd/user")
        os.makedirs(runtime, mode=0o700)
        for name, text in units.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write(text)
        # The drop-in's unit, as the package installs it but for its program.
        with open(os.path.join(folder, "lumenpane.service"), "w", encoding="utf-8") as file:
            file.write("[Service]\nExecStart=/bin/true\n")
        env = dict(os.environ, HOME=root, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        failed = 0
        for name in sorted(n for n in units if "/" not in n) + ["lumenpane.service"]:
            result = subprocess.run(
                ["systemd-analyze", "--user", "verify", os.path.join(folder, name)],
                capture_output=True, text=True, check=False, env=env)
            said = (result.stdout + result.stderr).strip()
            if result.returncode != 0 or said:
                print(f"FAIL: {name}: systemd-analyze exited {result.returncode}: {said}")
                failed = 1
            else:
                print(f"ok: {name}")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
