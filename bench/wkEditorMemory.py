#!/usr/bin/env python3
"""The editor's memory over a long session of use in a real window, on an X
server of its own (Xvfb), on a copy of the stage in a scratch folder (nothing
is written into the user's). Rounds of use repeat until DURATION seconds
(default 600) have passed; each round
  - opens the statistics viewer (Ctrl+W) and closes it (Escape),
  - opens and closes the File and View menus,
  - moves the camera with the arrow keys and zooms with the wheel,
  - types a line into the script editor (opened once, from View) and takes
    it back with Backspace.
Each step waits for what it can see (a window listed or gone, the focus),
with a deadline; a step that times out is counted, not fatal. The resident
size (VmRSS) is read after every round.
The level is the sample level that scripts/run opens (LEVEL= for the empty
world). The peer is the same program headless on the same level: its peak resident
size (VmHWM) over as many frames as the window run's first minute drew is
what the window run is compared with; the window run's own cost is its
pictures (the window, menus, dialogs).
STEPS=viewer,menus,camera,script (the default) chooses the steps of a round.
Printed: the headless peak, the window run's size after its first round,
after one minute and at the end, its peak, and the growth from the first
minute to the end per ten minutes.
  bench/wkEditorMemory.py [stage folder]     (default: build/stage)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import xwd  # noqa: E402  (the window checks' pixel questions)
from wkBenchStage import copy_stage, start_xvfb  # noqa: E402

STAGE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/stage")
DURATION = float(os.environ.get("DURATION", "600"))
# The level scripts/run opens; LEVEL= (empty) runs the empty world.
LEVEL = os.environ.get("LEVEL", "..\\Data\\Newlandscape.zip")
ARGS = ["-situation", LEVEL] if LEVEL else []
STEPS = os.environ.get("STEPS", "viewer,menus,camera,script").split(",")
DEADLINE = float(os.environ.get("STEP_DEADLINE", "30"))
MAIN_TITLE = "^Tarnholt$"


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def wait(condition, seconds=DEADLINE):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.1)
    return False


def windows(name):
    return xdo("search", "--onlyvisible", "--name", name)


def status(pid, key):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:  # the program ended meanwhile: the caller sees it ended
        pass
    return 0.0


class Session:
    def __init__(self, env, proc):
        self.env = env
        self.proc = proc
        self.missed = 0
        self.main = None
        self.editor = None
        self.view_x = None

    def ask(self, question, *args):
        """One of the window checks' pixel questions about the screen now."""
        dump = os.path.join(tempfile.gettempdir(), "wkEditorMemory-%d.xwd" % os.getpid())
        with open(dump, "wb") as f:
            taken = subprocess.run(["xwd", "-root", "-silent"], stdout=f, stderr=subprocess.DEVNULL).returncode == 0
        try:
            return xwd.answer(xwd.Picture(dump), question, args) if taken else ""
        finally:
            os.remove(dump)

    @staticmethod
    def shown():
        """How many windows show (a dropped menu is a window of its own)."""
        return len(xdo("search", "--onlyvisible", "--class", ""))

    def menu_titles(self):
        """The File and View titles' centres, read off the menu bar once it
        shows its labels."""
        x, y, _, _ = self.geometry(self.main)
        dump = os.path.join(tempfile.gettempdir(), "wkEditorMemory-%d.xwd" % os.getpid())

        wait(lambda: len(self.ask("labels", x, y + 2, 300, 15).split()) >= 2)
        runs = self.ask("labels", x, y + 2, 300, 15).split()
        centres = [(int(a) + int(b)) // 2 for a, b in (r.split(":") for r in runs)]
        return centres[0] if centres else x + 14, centres[1] if len(centres) > 1 else x + 60

    def step(self, ok, what=""):
        if not ok:
            self.missed += 1
            if os.environ.get("VERBOSE"):
                print("missed:", what, flush=True)

    def focus(self, window):
        def has():
            # No window manager: activation fails, the focus is set directly.
            xdo("windowfocus", window)
            return xdo("getwindowfocus") == [window]
        self.step(wait(has), "focus on %s (has %s)" % (window, xdo("getwindowfocus")))

    def geometry(self, window):
        values = {}
        for item in subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                                   text=True).stdout.split():
            key, _, value = item.partition("=")
            values[key] = int(value) if value.isdigit() else 0
        # A window gone meanwhile (the program ended) has no geometry.
        return values.get("X", 0), values.get("Y", 0), values.get("WIDTH", 0), values.get("HEIGHT", 0)

    def viewer(self):
        self.focus(self.main)
        xdo("key", "--window", self.main, "ctrl+w")
        self.step(wait(lambda: len(windows("^Dialog$")) == 1), "viewer opens")
        for window in windows("^Dialog$"):
            # Through the server to the focused viewer (as the statistics
            # viewer's check explains, a key sent to a window it closes
            # leaves the key held).
            self.focus(window)
            xdo("key", "Escape")
        self.step(wait(lambda: not windows("^Dialog$")), "viewer closes")

    def menus(self):
        _, y, _, _ = self.geometry(self.main)
        for title_x in self.titles:
            before = self.shown()
            xdo("mousemove", str(title_x), str(y + 9), "click", "1")
            opened = wait(lambda: self.shown() > before)
            self.step(opened, "menu opens at %d" % title_x)
            if opened:  # Escape in the main window would end the program
                xdo("key", "Escape")  # to the open menu, which has the focus
                self.step(wait(lambda: self.shown() == before), "menu closes")

    def camera(self):
        self.focus(self.main)
        x, y, w, h = self.geometry(self.main)
        xdo("key", "--window", self.main, "--repeat", "8", "Left", "Up", "Right", "Down")
        xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "--repeat", "3", "4", "click", "--repeat", "3", "5")

    def script(self):
        if self.editor is None:
            _, y, _, _ = self.geometry(self.main)
            before = self.shown()
            xdo("mousemove", str(self.titles[1]), str(y + 9), "click", "1")
            wait(lambda: self.shown() > before)
            # "Script Editor" is the View menu's first item.
            xdo("mousemove", str(self.titles[1] + 10), str(y + 19 + 10), "click", "1")
            wait(lambda: bool(windows("^Script Editor$")))
            found = windows("^Script Editor$")
            self.editor = found[0] if found else ""
            if self.editor:
                ex, ey, ew, eh = self.geometry(self.editor)
                xdo("mousemove", str(ex + ew // 2), str(ey + eh // 2), "click", "1")
        if not self.editor:
            self.missed += 1
            return
        self.focus(self.editor)
        text = "-- memory round"
        xdo("type", "--delay", "5", text)
        xdo("key", "--delay", "5", "--repeat", str(len(text)), "BackSpace")


def headless_peak(bin_dir, frames):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WENDREL_SCREENSHOT")}
    env.update(WENDREL_HEADLESS="1", WENDREL_FRAMES=str(frames))
    proc = subprocess.Popen(["./WENDREL.EXE", *ARGS], cwd=bin_dir, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    return usage.ru_maxrss / 1024.0


def main():
    work = tempfile.mkdtemp()
    bin_dir = os.path.join(work, "bin")
    copy_stage(STAGE, work)
    xvfb, display = start_xvfb()
    if not xvfb:
        sys.exit("wkEditorMemory: no Xvfb")
    env = {k: v for k, v in os.environ.items() if k not in ("WENDREL_HEADLESS", "WENDREL_FRAMES",
                                                             "WENDREL_SCREENSHOT")}
    env["DISPLAY"] = ":" + display
    os.environ["DISPLAY"] = env["DISPLAY"]
    log = open(os.path.join(work, "run.log"), "wb")
    proc = subprocess.Popen(["./WENDREL.EXE", *ARGS], cwd=bin_dir, env=env, stdout=log, stderr=subprocess.STDOUT)
    samples = []
    rounds = 0
    try:
        session = Session(env, proc)
        if not wait(lambda: bool(xdo("search", "--name", MAIN_TITLE)), 20 * DEADLINE):
            sys.exit("wkEditorMemory: the main window never appeared:\n" +
                     open(os.path.join(work, "run.log"), errors="replace").read()[-2000:])
        session.main = xdo("search", "--name", MAIN_TITLE)[0]
        session.titles = session.menu_titles()
        start = time.monotonic()
        while time.monotonic() - start < DURATION and proc.poll() is None:
            for step in STEPS:
                if proc.poll() is None:
                    getattr(session, step)()
            if proc.poll() is not None:
                break
            rounds += 1
            samples.append((time.monotonic() - start, status(proc.pid, "VmRSS"), status(proc.pid, "VmHWM")))
            if os.environ.get("VERBOSE"):
                print("round %d at %.0f s: %.1f MiB" % (rounds, samples[-1][0], samples[-1][1]), flush=True)
        if proc.poll() is not None:
            sys.exit("wkEditorMemory: the editor ended after %d rounds:\n" % rounds +
                     open(os.path.join(work, "run.log"), errors="replace").read()[-2000:])
        peak = status(proc.pid, "VmHWM")
    finally:
        proc.kill()
        proc.wait()
        xvfb.terminate()
        xvfb.wait()
    minute = next((s for s in samples if s[0] >= 60), samples[-1])
    end = samples[-1]
    growth = (end[1] - minute[1]) / max(end[0] - minute[0], 1) * 600
    headless = headless_peak(bin_dir, 200)
    shutil.rmtree(work, ignore_errors=True)
    print("rounds %d in %.0f s, %d steps missed their deadline" % (rounds, end[0], session.missed))
    print("headless peak (200 frames)          %7.1f MiB" % headless)
    print("window: after the first round       %7.1f MiB" % samples[0][1])
    print("window: after one minute            %7.1f MiB" % minute[1])
    print("window: at the end                  %7.1f MiB" % end[1])
    print("window: peak                        %7.1f MiB" % peak)
    print("window: growth after the first minute %+6.1f MiB per ten minutes" % growth)


if __name__ == "__main__":
    main()
