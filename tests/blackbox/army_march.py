"""What an army's run wrote, checked against the level it ran on.

    army_march.py OUT LEVEL ARMY PREFIX [TROOPS]

OUT is the program's output, LEVEL the situation archive. The level's
script wrote "PREFIX: launch of ARMY" once, then one end ("PREFIX: won by
ARMY" or "PREFIX: lost by ARMY"); the army's troops (TROOPS of them when
given), reported once a second by the general, were formed far from the
village's houses and marched up to them. No chronometer ran out in a state
without a step for it. Exits with the reason on failure.
"""
import math
import re
import sys

from level_view import entities


def main(out, level, army, prefix, troops=None):
    text = open(out, encoding='latin-1').read()
    if '%s: launch of %s' % (prefix, army) not in text.splitlines():
        sys.exit('no launch called with the army name')
    ends = re.findall(r'^%s: (won|lost) by (.*)$' % re.escape(prefix), text, re.M)
    print('ends:', ends)
    if ends != [('won', army)] and ends != [('lost', army)]:
        sys.exit('the attack does not end once with the army name')
    if 'Chrono (state' in text:
        sys.exit('a chronometer ran out in a state that has no step for it')
    reports = [(int(ms), float(x), float(y)) for ms, x, y in re.findall(
        r'^\[proGeneralArmy\] %s at (\d+) ms: troop at \((-?\d+), (-?\d+)\), \d+ soldiers$' % re.escape(army),
        text, re.M)]
    houses = [(m[12], m[13]) for name, m in entities(level) if name.startswith('house')]
    if len(houses) < 3 or not reports:
        sys.exit('no houses in the level (%d) or no troop reported' % len(houses))

    def near(x, y):
        return min(math.hypot(x - hx, y - hy) for hx, hy in houses)

    first_ms = reports[0][0]
    first = [near(x, y) for ms, x, y in reports if ms == first_ms]
    closest = min(near(x, y) for ms, x, y in reports)
    print('troops at first %s from the houses, at their closest %.0f' % (['%.0f' % d for d in first], closest))
    if troops is not None and len(first) != troops:
        sys.exit('%d troops formed, not %d' % (len(first), troops))
    if min(first) < 5000 or closest > 2000:
        sys.exit('the troops do not march from afar up to the houses')


if __name__ == '__main__':
    a = sys.argv[1:]
    main(a[0], a[1], a[2], a[3], int(a[4]) if len(a) > 4 else None)
