"""The man page renders without a warning and tells what a user must know."""

import os
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS", "FILES",
            "EXAMPLE"]

# (what the reader learns, text the rendered page must hold)
FACTS = [
    ("the file it reads", "url.txt"),
    ("the file when started from the menu", "~/url.txt"),
    ("that the line is not trimmed", "nothing is trimmed"),
    ("that later lines are ignored", "Lines after the first are ignored"),
    ("the line ends", "(CR LF)"),
    ("that a NUL ends the text", "A NUL byte ends the text"),
    ("the quit key", "Escape"),
    ("the help key", "F1"),
    ("the argument's effect", "Any argument at all"),
    ("the empty argument", "An empty argument"),
    ("the failure exit code", "The start-up itself failed"),
    ("that the new file is written whole or not at all", "whole or not at all"),
    ("the longest first line", "up to 2 MiB long"),
    ("the sandbox", "bubblewrap sandbox"),
    ("that a page can't download", "A page never downloads a file"),
    ("how script dialogs are answered", "Script dialogs are answered at once"),
    ("where a password may come from", "http://user:secret@host/"),
    ("where a page's data is kept", "$XDG_DATA_HOME/lumenpane"),
    ("where the cache is kept", "$XDG_CACHE_HOME/lumenpane"),
    ("the screen saver's window", "XSCREENSAVER_WINDOW"),
    ("how to add it to xscreensaver", "lumenpane -root"),
    ("how to run it under xsecurelock", "XSECURELOCK_SAVER="),
    ("the kiosk session", "Kiosk session"),
    ("the user service", "systemctl --user enable --now lumenpane.service"),
    ("what happens when the page fails", "When the page can't be shown"),
    ("the retry schedule", "then every 30 min"),
]

RENDERERS = [
    # (name, command; the page's path is appended)
    ("man --warnings", ["man", "--warnings", "-E", "UTF-8", "-l"]),
    ("groff -ww -z", ["groff", "-ww", "-z", "-b", "-man", "-Tutf8"]),
]


def main(page, default_url):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
    failures = []
    for name, command in RENDERERS:
        result = subprocess.run(command + [page], env=env, capture_output=True, text=True,
                                check=False)
        if result.returncode != 0 or result.stderr.strip():
            failures.append(f"{name}: exit {result.returncode}: {result.stderr.strip()}")
    # Without hyphenation: groff 1.23 (Debian 13) breaks words that 1.22 kept whole.
    text = subprocess.run(["man", "--nh", "-E", "UTF-8", "-l", page],
                          env=dict(env, MANPAGER="cat"), capture_output=True, text=True,
                          check=True).stdout
    # The page is read as plain text: no overstriking, hyphens as typed.
    plain = "".join(c for i, c in enumerate(text) if c != "\b" and
                    (i + 1 >= len(text) or text[i + 1] != "\b"))
    plain = plain.replace("\u2010", "-").replace("\u2212", "-")
    lines = plain.splitlines()
    for section in SECTIONS:
        if section not in lines:
            failures.append(f"no section {section}")
    joined = " ".join(plain.split())
    for what, needle in FACTS + [("the default address", default_url)]:
        if needle not in joined:
            failures.append(f"it does not tell {what}: no {needle!r}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(RENDERERS) + len(SECTIONS) + len(FACTS) + 1 - len(failures)} passed, "
          f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
