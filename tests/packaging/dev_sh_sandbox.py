"""Runs a copy of dev.sh where the commands it calls are stubs: the copy
sits alone in a scratch checkout (so nothing is built in the real one), it
runs in an empty working folder, and the stubs come first on PATH. Each
stub notes its call (its name and arguments) in the case's call log, prints
what it is given to print, and exits with the status it is given."""

import os
import shutil
import subprocess


class DevShSandbox:
    def __init__(self, dev_sh, folder):
        """Makes folder/checkout (holding dev.sh only), folder/work and folder/stubs."""
        self.checkout, self.work, self.stubs = (
            os.path.join(folder, part) for part in ("checkout", "work", "stubs"))
        self.log = os.path.join(folder, "calls")
        for path in (self.checkout, self.work, self.stubs):
            os.makedirs(path)
        shutil.copy(dev_sh, os.path.join(self.checkout, "dev.sh"))

    def stub(self, name, status, script=""):
        """A command `name` that notes its call, runs the shell `script`, exits `status`."""
        path = os.path.join(self.stubs, name)
        with open(path, "w", encoding="utf-8") as stub:
            stub.write(f'#!/bin/bash\necho "{name} $*" >> "{self.log}"\n{script}\nexit {status}\n')
        os.chmod(path, 0o755)

    def calls(self):
        """The stubs' calls so far, one line each."""
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8") as log:
            return log.read()

    def run(self, arguments, env_changes, **options):
        """dev.sh ARGUMENTS with DISPLAY and WAYLAND_DISPLAY unset, then
        env_changes; returns the finished subprocess.run."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(env_changes)
        env["PATH"] = self.stubs + ":/usr/bin:/bin"
        return subprocess.run(["bash", os.path.join(self.checkout, "dev.sh"), *arguments],
                              cwd=self.work, env=env, text=True, timeout=120, check=False,
                              **options)
