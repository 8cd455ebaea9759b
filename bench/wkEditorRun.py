#!/usr/bin/env python3
"""The staged editor as a whole process, headless and in a real window on an
X server of its own (Xvfb), in one run:
  - start-up to the first presented frame: from the start to the shut-down's
    first line, with one frame (the frame runs right before the shut-down);
  - shut-down: from that line to the process's end;
  - idle frame cost: the difference between runs of 1 and 1 + N frames,
    divided by N, in wall-clock time and in processor time (user and
    system, every thread): with a window, frames go out at most once per
    refresh of the display, so an idle frame's processor time is a small
    part of its wall-clock time.
The peer of the window is the headless face, which presents as fast as it
draws: no other editor of this kind is at hand to compare with.
Medians of REPETITIONS runs (default 9), the two faces interleaved, on a
copy of the stage in a scratch folder (nothing is written into the user's).
LEVEL names a level to open (as -situation takes it, from bin/: e.g.
LEVEL='..\\Data\\Newlandscape.zip'): the first frame then shows it, so the
start-up is the time until the level is on screen. CORES pins the editor to
the first CORES processors (taskset).
  bench/wkEditorRun.py [stage folder]      (default: build/stage)"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from wkBenchStage import copy_stage, start_xvfb

STAGE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/stage")
WORK = tempfile.mkdtemp()
BIN = os.path.join(WORK, "bin")
REPETITIONS = int(os.environ.get("REPETITIONS", "9"))
FRAMES = int(os.environ.get("FRAMES", "200"))
LEVEL = os.environ.get("LEVEL", "")
CORES = int(os.environ.get("CORES", "0"))
COMMAND = (["taskset", "-c", "0-%d" % (CORES - 1)] if CORES > 0 else []) + ["./WENDREL.EXE"] + (
    ["-situation", LEVEL] if LEVEL else [])


def run(env, frames):
    """(seconds to the shut-down's first line, seconds of shut-down, total,
    processor seconds)."""
    env = dict(env, WENDREL_FRAMES=str(frames))
    start = time.monotonic()
    proc = subprocess.Popen(COMMAND, cwd=BIN, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    shutdown = None
    for line in proc.stdout:
        if shutdown is None and line.rstrip(b"\n") == b"[STATIC SHUTDOWN] Start":
            shutdown = time.monotonic()
    _, status, usage = os.wait4(proc.pid, 0)
    end = time.monotonic()
    if status != 0 or shutdown is None:
        sys.exit("wkEditorRun: the editor failed (status %d)" % status)
    return shutdown - start, end - shutdown, end - start, usage.ru_utime + usage.ru_stime


def main():
    faces = {}
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WENDREL_SCREENSHOT")}
    faces["headless"] = dict(base, WENDREL_HEADLESS="1")
    copy_stage(STAGE, WORK)
    xvfb, display = start_xvfb()
    if display:
        faces["window"] = dict(base, DISPLAY=":" + display)
    else:
        print("wkEditorRun: no Xvfb, headless only")
    results = {name: {"startup": [], "shutdown": [], "frame": [], "cpu": []} for name in faces}
    try:
        for _ in range(REPETITIONS):
            for name, env in faces.items():
                up, down, one, cpu_one = run(env, 1)
                _, _, many, cpu_many = run(env, 1 + FRAMES)
                r = results[name]
                r["startup"].append(up)
                r["shutdown"].append(down)
                r["frame"].append((many - one) / FRAMES)
                r["cpu"].append((cpu_many - cpu_one) / FRAMES)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(WORK, ignore_errors=True)
    print("%-9s %14s %12s %16s %16s" % ("face", "start-up (ms)", "shut-down (ms)", "idle frame (ms)",
                                         "its CPU (ms)"))
    for name, r in results.items():
        print("%-9s %14.1f %12.1f %16.3f %16.3f" % (name, 1000 * statistics.median(r["startup"]),
                                                     1000 * statistics.median(r["shutdown"]),
                                                     1000 * statistics.median(r["frame"]),
                                                     1000 * statistics.median(r["cpu"])))


if __name__ == "__main__":
    main()
