"""Checks dev/run_on_virtual_display.sh, what `./dev.sh run --virtual` runs,
with the real program: started in a folder whose url.txt names a local page
of one strong colour, it writes a 1920x1080 screenshot that shows the page,
says where, and ends the program cleanly (exit 0). A program that ends by
itself at once gives its failure and no screenshot."""

import os
import subprocess
import sys
import tempfile

PAGE = ('<body style="margin: 0; background: #3060c0">'
        '<h1 style="font: 10vw sans-serif; color: white">Hello</h1></body>\n')
PAGE_RGB = (0x30, 0x60, 0xC0)
# Points well away from the text and from the help box in the middle.
SAMPLES = ((40, 1000), (1880, 1000), (1880, 40), (960, 1040))


def pixels(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          text=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    return width, height, raw


def run(script, folder, program):
    shot = os.path.join(folder, "shot.png")
    result = subprocess.run([script, shot, program], cwd=folder, capture_output=True, text=True,
                            timeout=180, check=False,
                            env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    return shot, result


def check_page_shown(script, program, folder):
    with open(os.path.join(folder, "hello.html"), "w", encoding="utf-8") as page:
        page.write(PAGE)
    with open(os.path.join(folder, "url.txt"), "w", encoding="utf-8") as url:
        url.write(os.path.join(folder, "hello.html") + "\r\n")
    shot, result = run(script, folder, program)
    failures = []
    if result.returncode != 0:
        failures.append(f"exit {result.returncode}, expected 0")
    if f"a screenshot of the screen is in {shot}" not in result.stdout:
        failures.append("it did not say the page was shown and where the screenshot is")
    if "(exit code 0)" not in result.stdout:
        failures.append("it did not say the program ended cleanly")
    if not os.path.exists(shot):
        failures.append("no screenshot")
    else:
        width, height, raw = pixels(shot)
        if (width, height) != (1920, 1080):
            failures.append(f"the screenshot is {width}x{height}")
        for x, y in SAMPLES:
            at = (y * width + x) * 3
            if tuple(raw[at:at + 3]) != PAGE_RGB:
                failures.append(f"pixel {x},{y} is {tuple(raw[at:at + 3])}, not the page's")
    return failures, result


def check_program_ends_at_once(script, folder):
    shot, result = run(script, folder, "/bin/false")
    failures = []
    if result.returncode == 0:
        failures.append("exit 0 for a program that ended by itself")
    if "ended by itself (exit code 1)" not in result.stderr:
        failures.append("it did not say the program ended by itself")
    if os.path.exists(shot):
        failures.append("a screenshot was written")
    return failures, result


def main(script, program):
    failures = []
    for name, check in (("a page", lambda folder: check_page_shown(script, program, folder)),
                        ("a program that ends at once",
                         lambda folder: check_program_ends_at_once(script, folder))):
        with tempfile.TemporaryDirectory() as folder:
            found, result = check(folder)
            if found:
                failures.append(f"{name}: " + "; ".join(found) + "\n--- output:\n" +
                                result.stdout + result.stderr)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
