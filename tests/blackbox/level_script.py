#!/usr/bin/env python3
"""Gives a level a script that runs one engine instruction line when its
game starts, the way a designer's project does: a script project of the
data folder's script folder, whose InitGame hands the line to
ExecInstruction, and the script module's entry of the level naming that
project with its start-of-game call still to run.

  level_script.py LEVEL.zip DATA_FOLDER NAME "INSTRUCTION LINE" [FRAMES [paused]]

NAME names the project (NAME.spj) and its script (NAME/NAME.scp). With
FRAMES, InitGame runs the line every FRAMES frames of the game instead
(the script's timed calls), from the first such frame on; "paused" first
stops the game clock, so that the frames run with no game time passing
(what a save then writes is what the level held). A level that
holds the script module's entry already (a saved game) gets it replaced.
"""
import os
import struct
import sys
import zipfile

# The situation version of a module entry and the script entry's version.
SITUATION, ENTRY = 24, 7
OBJECTIVES = 5


def text(value):
    """An entry string: its length with the ending zero, then its bytes."""
    data = value.encode("latin-1") + b"\0"
    return struct.pack("<I", len(data)) + data


def entry(project):
    """The script module's entry: no widget clicks, forbidden prototypes or
    saved globals, no forced construction, the project to run, five empty
    objectives, no timed call, and InitGame still to run."""
    out = struct.pack("<2I", SITUATION, ENTRY) + struct.pack("<7I", *[0] * 7) + text("")
    out += struct.pack("<I", 1) + text(project)
    out += (struct.pack("<I", OBJECTIVES) + bytes(OBJECTIVES)) * 2
    out += struct.pack("<I", OBJECTIVES) + text("") * OBJECTIVES
    return out + struct.pack("<I", 0) + b"\1"


def main(argv):
    level, data, name, line = argv[1:5]
    run = 'ExecInstruction("%s");' % line
    if len(argv) > 5:
        body = 'void RunLine()\n{\n    %s\n}\n\n' % run
        run = 'ExecEveryFrames("RunLine", %d);' % int(argv[5])
        if len(argv) > 6 and argv[6] == "paused":
            run = "SetGameSpeed(0);\n    " + run
    else:
        body = ""
    folder = os.path.join(data, "General", "Script")
    os.makedirs(os.path.join(folder, name), exist_ok=True)
    with open(os.path.join(folder, name + ".spj"), "w") as f:
        f.write("..\\data\\general\\script\\%s\\%s.scp\n" % (name.lower(), name.lower()))
    with open(os.path.join(folder, name, name + ".scp"), "w") as f:
        f.write('%svoid InitGame()\n{\n    %s\n}\n' % (body, run))
    name_in_zip = "genModuleScript.situation.auto"
    with zipfile.ZipFile(level) as z:
        kept = [(i, z.read(i)) for i in z.infolist() if i.filename != name_in_zip]
        replaced = len(kept) != len(z.infolist())
    if replaced:
        # A saved game holds the script module's entry already: the archive
        # is written again without it.
        with zipfile.ZipFile(level, "w") as z:
            for info, data in kept:
                z.writestr(info, data)
    with zipfile.ZipFile(level, "a") as z:
        z.writestr(name_in_zip, entry(name + ".spj"))


if __name__ == "__main__":
    main(sys.argv)
