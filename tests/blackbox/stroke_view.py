#!/usr/bin/env python3
"""What a stroke of the tool panel changed on the screen, from two window
dumps (xwd) of the same view before and after it:

  stroke_view.py BEFORE.xwd AFTER.xwd changed|darker|same X0 X1 Y HALF SEGMENTS

The band of rows Y - HALF to Y + HALF from column X0 to X1 (screen pixels)
is cut into SEGMENTS equal pieces along x. Prints how many pieces hold at
least MIN_PIXELS pixels that
  changed  differ by more than STEP in a colour channel,
  darker   got darker by more than DARKER over the three channels (a
           tree's silhouette over the ground it hides),
  same     differ by at most STEP in every channel: at least SAME_SHARE
           of the piece (the same picture again).
The brush's outline follows the mouse to the stroke's end, so a caller
leaves the last piece out of what it asks."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import Picture  # noqa: E402

STEP, DARKER, MIN_PIXELS, SAME_SHARE = 24, 90, 20, 0.9


def pieces(before, after, how, x0, x1, y, half, segments):
    a, b = Picture(before), Picture(after)
    width = (x1 - x0) // segments
    found = 0
    for s in range(segments):
        left = x0 + s * width
        hits = total = 0
        for row in range(y - half, y + half + 1):
            for p, q in zip(a.row(row, left, left + width), b.row(row, left, left + width)):
                total += 1
                d = [q[c] - p[c] for c in range(3)]
                if how == "changed":
                    hits += max(abs(v) for v in d) > STEP
                elif how == "darker":
                    hits += sum(d) < -DARKER
                else:
                    hits += max(abs(v) for v in d) <= STEP
        if (how == "same" and hits >= SAME_SHARE * total) or (how != "same" and hits >= MIN_PIXELS):
            found += 1
    return found


if __name__ == "__main__":
    before, after, how = sys.argv[1:4]
    print(pieces(before, after, how, *[int(v) for v in sys.argv[4:9]]))
