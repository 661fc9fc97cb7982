"""Builds the Debian package with CPack into the folder of the expected file,
and checks that exactly that file, lumenpane_<version>_<arch>.deb, came out."""

import glob
import os
import shutil
import subprocess
import sys


def main(cpack_config, deb_file):
    out_dir = os.path.dirname(deb_file)
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    result = subprocess.run(["cpack", "-G", "DEB", "--config", cpack_config, "-B", out_dir],
                            capture_output=True, text=True, check=False)
    print(result.stdout + result.stderr)
    if result.returncode != 0:
        print(f"FAIL: cpack exited {result.returncode}")
        return 1
    made = sorted(os.path.basename(path) for path in glob.glob(os.path.join(out_dir, "*.deb")))
    if made != [os.path.basename(deb_file)]:
        print(f"FAIL: cpack made {made}, expected [{os.path.basename(deb_file)!r}]")
        return 1
    # The staging tree is no longer needed.
    shutil.rmtree(os.path.join(out_dir, "_CPack_Packages"), ignore_errors=True)
    print(f"made {deb_file}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
