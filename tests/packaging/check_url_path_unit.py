"""The path unit starts the program again when ~/url.txt changes: a user
manager of the test's own (systemd --user, with a home, runtime and unit
folders of its own) runs the installed path unit and its oneshot beside a
stand-in lumenpane.service that counts its starts. Skips (exit 77), saying
why, where no user manager can run (a machine not booted with systemd, a
container or a chroot).
Usage: check_url_path_unit.py UNIT_DIR (the folder of the built units)"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
DEADLINE = 30
SYSTEMD = "/usr/lib/systemd/systemd"


def wait_for(what, condition, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise TimeoutError(f"no {what} within {timeout} s")


def starts(home):
    try:
        with open(os.path.join(home, "starts"), encoding="utf-8") as file:
            return len(file.read().split())
    except FileNotFoundError:
        return 0


def main(unit_dir):
    if not os.path.isdir("/run/systemd/system"):
        print("SKIP: no user manager can run here: the machine was not booted with systemd "
              "(/run/systemd/system is missing, as in a container or a chroot)")
        return SKIP
    with tempfile.TemporaryDirectory() as root:
        home, runtime = os.path.join(root, "home"), os.path.join(root, "runtime")
        units = os.path.join(home, ".config/systemd/user")
        os.makedirs(units)
        os.makedirs(runtime, mode=0o700)
        for name in ("lumenpane-url.path", "lumenpane-url.service"):
            shutil.copy(os.path.join(unit_dir, name), units)
        # The program's stand-in: it counts its starts, and runs until stopped.
        with open(os.path.join(units, "lumenpane.service"), "w", encoding="utf-8") as file:
            file.write("[Service]\nExecStart=/bin/sh -c 'echo start >> %h/starts; "
                       "exec sleep infinity'\n")
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        manager = subprocess.Popen([SYSTEMD, "--user"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            private = os.path.join(runtime, "systemd/private")
            try:
                wait_for("user manager", lambda: os.path.exists(private) or
                         manager.poll() is not None)
            except TimeoutError:
                pass
            if not os.path.exists(private):
                said = manager.stderr.read().decode(errors="replace") if manager.poll() else ""
                print(f"SKIP: no user manager can run here: systemd --user "
                      f"{'ended with ' + str(manager.returncode) if manager.poll() else 'opened no socket'}"
                      f" {said.strip()}")
                return SKIP

            def systemctl(*arguments):
                subprocess.run(["systemctl", "--user", *arguments], env=env, check=True,
                               capture_output=True)

            systemctl("start", "lumenpane.service", "lumenpane-url.path")
            wait_for("first start", lambda: starts(home) == 1)
            # A new url.txt, renamed into place as a configuration tool does.
            new = os.path.join(home, "url.txt.new")
            with open(new, "w", encoding="utf-8") as file:
                file.write("http://board.example/\r\n")
            os.rename(new, os.path.join(home, "url.txt"))
            wait_for("start after url.txt changed", lambda: starts(home) == 2)
            # Written in place, as an editor does.
            with open(os.path.join(home, "url.txt"), "w", encoding="utf-8") as file:
                file.write("http://board.example/other\r\n")
            wait_for("start after url.txt was written", lambda: starts(home) == 3)
            # Not running: a change starts nothing.
            systemctl("stop", "lumenpane.service")
            with open(os.path.join(home, "url.txt"), "w", encoding="utf-8") as file:
                file.write("http://board.example/third\r\n")
            systemctl("start", "lumenpane-url.service")  # as the path unit would, at once
            if starts(home) != 3:
                print("FAIL: the oneshot started a program that was not running")
                return 1
            print("ok: started again for each new url.txt, and not when stopped")
            return 0
        finally:
            manager.terminate()
            manager.wait(timeout=DEADLINE)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
