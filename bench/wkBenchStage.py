"""What the editor benches share: a copy of the stage to run in (nothing is
written into the user's) and an X server of their own.
  copy_stage(stage, work)   copies the stage's bin/ and Data/ into work
  start_xvfb()              (server process, display number) of a new Xvfb,
                            or (None, "") when none starts"""
import os
import shutil
import subprocess


def copy_stage(stage, work):
    for part in ("bin", "Data"):
        shutil.copytree(os.path.join(stage, part), os.path.join(work, part), symlinks=True)


def start_xvfb():
    try:
        read, write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stderr=subprocess.DEVNULL)
    except OSError:
        return None, ""
    os.close(write)
    display = os.read(read, 64).decode().strip()
    os.close(read)
    return xvfb, display
