#!/usr/bin/env python3
"""The staged editor over the default level, headless, at 1024 x 768, in one
run:
  - level load: start-up to the first presented frame with the level named
    on the command line; its peer is the same start-up without a level (the
    empty world, nothing drawn);
  - idle frame: the difference between runs of 1 and 1 + N frames, divided
    by N, in wall-clock time and in processor time (every thread; on a
    loaded machine the steadier of the two), with the process on one core
    and on four (taskset; CORES=N for another count, FIRST_CORE=K to start
    the cores at K rather than 0), the same build and
    level: one core is the peer of four, and the empty world the peer of
    the level (no other editor of this kind is at hand);
  - the sky: the same level with the sky's cube map drawn by the general
    span loop (WENDREL_RASTER_GENERAL=cube), the exact path every sky
    pixel took before the vector loops sampled cube maps: the peer of the
    level's frame on one core, the same build and level;
  - the entities: the same level written without them (mklevel
    -noentities) is the peer of the default level with its buildings,
    forests, wall and camp fire;
  - growth: the same over a level of four times the samples (384 x 384),
    written by mklevel beside the staged one;
  the levels written here keep the staged level's camera, so that each is
  seen from the same place;
  - peak memory of each kind of run (maximum resident set);
  - processor time of the start-up run (user and system, every thread):
    above the first frame's time on one core, threads waited by spinning;
  - the calling thread's processor time of an idle frame (read from
    /proc while the process runs): what a frame takes at least however
    many cores it has, so its ratio to one core's frame is the frame's
    bound on N free cores even where the machine's load gives fewer.
Medians of REPETITIONS runs (default 5), then the ratios of the level's idle
frame: to its general-loop sky on one core, and four cores to one. The runs
use a copy of the stage in a scratch folder: nothing is written into the
user's stage.
  bench/wkSampleLevel.py [build folder]      (default: build)"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from wkBenchStage import copy_stage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
from level_view import saved_camera  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
WORK = tempfile.mkdtemp()
BIN = os.path.join(WORK, "bin")
REPETITIONS = int(os.environ.get("REPETITIONS", "5"))
FRAMES = int(os.environ.get("FRAMES", "60"))
LEVEL = "..\\Data\\Newlandscape.zip"
BIG = "..\\Data\\Newlandscape4x.zip"
BARE = "..\\Data\\NewlandscapeBare.zip"
CORES = min(int(os.environ.get("CORES", "4")), os.cpu_count() or 1)
FIRST_CORE = min(int(os.environ.get("FIRST_CORE", "0")), (os.cpu_count() or 1) - CORES)


def thread_seconds(pid):
    """Processor seconds of the process's first thread, or None."""
    try:
        with open("/proc/%d/task/%d/stat" % (pid, pid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def run(args, frames, cores, extra):
    """(seconds to the shut-down's first line, peak resident kilobytes,
    processor seconds, the calling thread's processor seconds at the
    shut-down's first line); extra: more of the environment."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WENDREL_SCREENSHOT", "WENDREL_RASTER_GENERAL")}
    env.update(WENDREL_HEADLESS="1", WENDREL_FRAMES=str(frames), **extra)
    command = ["taskset", "-c", "%d-%d" % (FIRST_CORE, FIRST_CORE + cores - 1), "./WENDREL.EXE"] + args
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=BIN, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    shutdown = None
    calling = None
    for line in proc.stdout:
        if shutdown is None and line.rstrip(b"\n") == b"[STATIC SHUTDOWN] Start":
            shutdown = time.monotonic()
            calling = thread_seconds(proc.pid)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0 or shutdown is None or calling is None:
        sys.exit("wkSampleLevel: the editor failed (status %d)" % status)
    return shutdown - start, usage.ru_maxrss, usage.ru_utime + usage.ru_stime, calling


def main():
    copy_stage(os.path.join(BUILD, "stage"), WORK)
    data = os.path.join(WORK, "Data")
    big = os.path.join(data, "Newlandscape4x.zip")
    bare = os.path.join(data, "NewlandscapeBare.zip")
    kept = saved_camera(os.path.join(data, "Newlandscape.zip"))
    camera = ["-camera"] + ["%g" % v for v in kept[0] + kept[1]] if kept else []
    subprocess.run([os.path.join(BUILD, "mklevel"), big, "1066", "384"] + camera, check=True)
    subprocess.run([os.path.join(BUILD, "mklevel"), bare, "-data", data, "-noentities"] + camera, check=True)
    general = {"WENDREL_RASTER_GENERAL": "cube"}
    levels = [("no level", [], {}), ("bare", ["-situation", BARE], {}), ("192 x 192", ["-situation", LEVEL], {}),
              ("sky gen.", ["-situation", LEVEL], general), ("384 x 384", ["-situation", BIG], {})]
    cases = [(name, args, cores, extra) for name, args, extra in levels for cores in (1, CORES)]
    results = {(name, cores): {"startup": [], "frame": [], "memory": [], "cpu": [], "frame_cpu": [], "calling": []}
               for name, _, cores, _ in cases}
    try:
        for _ in range(REPETITIONS):
            for name, args, cores, extra in cases:
                up, memory, cpu, calling = run(args, 1, cores, extra)
                many, memory_many, cpu_many, calling_many = run(args, 1 + FRAMES, cores, extra)
                r = results[(name, cores)]
                r["startup"].append(up)
                r["cpu"].append(cpu)
                r["frame"].append((many - up) / FRAMES)
                r["frame_cpu"].append((cpu_many - cpu) / FRAMES)
                r["calling"].append((calling_many - calling) / FRAMES)
                r["memory"].append(max(memory, memory_many))
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    print("%-10s %-6s %16s %14s %16s %14s %14s" % ("level", "cores", "first frame (ms)", "its CPU (ms)",
                                                    "idle frame (ms)", "its CPU (ms)", "peak (MiB)"))
    for (name, cores), r in results.items():
        print("%-10s %-6s %16.1f %14.1f %16.2f %14.2f %14.1f" % (name, cores,
                                                                 1000 * statistics.median(r["startup"]),
                                                                 1000 * statistics.median(r["cpu"]),
                                                                 1000 * statistics.median(r["frame"]),
                                                                 1000 * statistics.median(r["frame_cpu"]),
                                                                 statistics.median(r["memory"]) / 1024))

    def frame(name, cores, key):
        return statistics.median(results[(name, cores)][key])

    print("192 x 192 idle frame, the calling thread's processor time: %.2f ms on %d cores, %.2fx one core's "
          "frame (processor time)" % (1000 * frame("192 x 192", CORES, "calling"), CORES,
                                      frame("192 x 192", CORES, "calling") / frame("192 x 192", 1, "frame_cpu")))
    for key, what in (("frame", "wall clock"), ("frame_cpu", "processor time")):
        print("192 x 192 idle frame (%s): one core %.2fx the general-loop sky's; %d cores %.2fx one core's" % (
            what, frame("192 x 192", 1, key) / frame("sky gen.", 1, key), CORES,
            frame("192 x 192", CORES, key) / frame("192 x 192", 1, key)))


if __name__ == "__main__":
    main()
