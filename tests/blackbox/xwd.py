#!/usr/bin/env python3
"""Pixel questions about an X window dump (xwd), for the window checks and
the window benches:
  xwd.py FILE ink X Y W H        pixels darker than mid grey in the rectangle
  xwd.py FILE colour X Y         the pixel's colour (rrggbb)
  xwd.py FILE labels X Y W H     the dark runs of columns along a strip
  xwd.py FILE fields X Y H       the white runs down the column x from y
  xwd.py FILE menu X Y W H       pixels of a menu (grey f0f0f0 or the
                                 highlight 000080) in the rectangle
  xwd.py FILE lines X Y W        the text lines of a dropped menu
  xwd.py FILE near X Y R G B     whether the pixel is near that colour
  xwd.py FILE edge X Y           the first x from X along row Y that is not
                                 menu grey
  xwd.py FILE spread X Y W H     the standard deviation of the pixels'
                                 brightness in the rectangle (0: one flat
                                 colour), rounded
From Python: Picture(FILE) gives width, height, px(x, y) -> (r, g, b) and
row(y, x0, x1), the pixels of a row."""
import struct
import sys


class Picture:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        f = struct.unpack(">25I", self.data[:100])
        header, self.width, self.height, order, bpp, self.stride, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
        self.size = bpp // 8
        self.order = "little" if order == 0 else "big"
        self.start = header + 12 * ncolors

    def px(self, x, y):
        at = self.start + y * self.stride + x * self.size
        v = int.from_bytes(self.data[at:at + self.size], self.order)
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    def row(self, y, x0, x1):
        """The pixels of row y from x0 to x1 (excluded), as (r, g, b)."""
        line = self.data[self.start + y * self.stride + x0 * self.size:self.start + y * self.stride + x1 * self.size]
        if self.order == "little" and self.size >= 3:
            # the bytes of each channel taken at once: the same pixels, fast
            # enough to watch a moving view
            return zip(line[2::self.size], line[1::self.size], line[0::self.size])
        return self._row(line)

    def _row(self, line):
        for i in range(0, len(line), self.size):
            v = int.from_bytes(line[i:i + self.size], self.order)
            yield (v >> 16) & 255, (v >> 8) & 255, v & 255


def answer(picture, what, args):
    """The answer to one question, as the command line prints it."""
    px, width = picture.px, picture.width
    if what == "ink":
        x0, y0, w, h = args
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if sum(px(x, y)) < 3 * 96)
    elif what == "colour":
        return "%02x%02x%02x" % px(*args)
    elif what == "labels":
        # the dark runs of columns along a strip (texts side by side): left:right ...
        x0, y0, w, h = args
        cols = [x for x in range(x0, x0 + w) if any(sum(px(x, y)) < 3 * 96 for y in range(y0, y0 + h))]
        runs = []
        for x in cols:
            if runs and x - runs[-1][1] <= 6:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return " ".join("%d:%d" % (a, b) for a, b in runs)
    elif what == "lines":
        x0, y0, w = args
        y1 = y0
        while px(x0 + 3, y1 + 1) == (240, 240, 240):
            y1 += 1
        rows = [y for y in range(y0, y1 + 1) if any(sum(px(x, y)) < 3 * 96 for x in range(x0 + 3, x0 + w))]
        lines = []
        for y in rows:
            if lines and y - lines[-1][1] <= 5:
                lines[-1][1] = y
            else:
                lines.append([y, y])
        return " ".join("%d:%d" % (a, b) for a, b in lines)
    elif what == "near":
        x, y, r, g, b = args
        return "yes" if max(abs(a - w) for a, w in zip(px(x, y), (r, g, b))) <= 12 else "no"
    elif what == "menu":
        x0, y0, w, h = args
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if px(x, y) in ((240, 240, 240), (0, 0, 128)))
    elif what == "edge":
        x, y = args
        while x < width - 1 and px(x, y) == (240, 240, 240):
            x += 1
        return x
    elif what == "fields":
        x, y0, h = args
        runs, top = [], None
        for y in range(y0, y0 + h + 1):
            white = y < y0 + h and px(x, y) == (255, 255, 255)
            if white and top is None:
                top = y
            elif not white and top is not None:
                if y - top >= 8:
                    runs.append("%d:%d" % (top, y - top))
                top = None
        return " ".join(runs)
    elif what == "spread":
        x0, y0, w, h = args
        values = [sum(px(x, y)) / 3.0 for y in range(y0, y0 + h) for x in range(x0, x0 + w)]
        mean = sum(values) / max(len(values), 1)
        return round((sum((v - mean) ** 2 for v in values) / max(len(values), 1)) ** 0.5)
    raise ValueError("unknown question: " + what)


if __name__ == "__main__":
    print(answer(Picture(sys.argv[1]), sys.argv[2], [int(a) for a in sys.argv[3:]]))
