#!/usr/bin/env python3
"""Draws the built-in 24 x 24 tool pictures of the shell and writes them as
XPM data (window/toolIcons.inc). The pictures are used when no "icons/<name>.png"
file sits beside the engine library. Run from this folder after a change."""
import math

N = 24
PALETTE = {
    ' ': 'None', 'k': '#303030', 'g': '#808890', 'l': '#C8D0D8', 'w': '#FFFFFF',
    'b': '#2E6FD0', 'c': '#9CC4F0', 'r': '#D03030', 'o': '#F09020', 'y': '#F0D040',
    'n': '#30A040', 'm': '#A050C0',
}


class Pic:
    def __init__(self):
        self.p = [[' '] * N for _ in range(N)]

    def px(self, x, y, c):
        if 0 <= x < N and 0 <= y < N:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=None):
        if fill:
            for y in range(y0, y1 + 1):
                for x in range(x0, x1 + 1):
                    self.px(x, y, fill)
        for x in range(x0, x1 + 1):
            self.px(x, y0, c); self.px(x, y1, c)
        for y in range(y0, y1 + 1):
            self.px(x0, y, c); self.px(x1, y, c)

    def line(self, x0, y0, x1, y1, c, w=1):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            x = round(x0 + (x1 - x0) * i / n)
            y = round(y0 + (y1 - y0) * i / n)
            for dx in range(w):
                for dy in range(w):
                    self.px(x + dx, y + dy, c)

    def circle(self, cx, cy, r, c, fill=None):
        for y in range(N):
            for x in range(N):
                d = math.hypot(x - cx, y - cy)
                if fill and d <= r - 0.5:
                    self.px(x, y, fill)
                if abs(d - r) < 0.55:
                    self.px(x, y, c)

    def arrow(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y1, c, 2)
        a = math.atan2(y1 - y0, x1 - x0)
        for s in (-1, 1):
            self.line(x1, y1, round(x1 - 5 * math.cos(a + s * 0.6)), round(y1 - 5 * math.sin(a + s * 0.6)), c, 2)

    def xpm(self, name):
        used = sorted({ch for row in self.p for ch in row})
        lines = ['"%d %d %d 1",' % (N, N, len(used))]
        lines += ['"%s c %s",' % (ch, PALETTE[ch]) for ch in used]
        lines += ['"%s",' % ''.join(row) for row in self.p]
        lines[-1] = lines[-1].rstrip(',')
        return 'static const char *const icon_%s[] = {\n    %s};\n' % (name, '\n    '.join(lines))


def magnifier(extra):
    p = Pic(); p.circle(9, 9, 6, 'k', 'w'); p.line(13, 13, 20, 20, 'k', 3); extra(p); return p


def aligned(vertical, where):
    p = Pic()
    if not vertical:
        x = {'l': 3, 'c': 11, 'r': 20}[where]
        p.line(x, 1, x, 22, 'r')
        for (y0, w) in ((4, 12), (13, 7)):
            x0 = {'l': 4, 'c': 12 - w // 2, 'r': 19 - w}[where]
            p.rect(x0, y0, x0 + w, y0 + 5, 'b', 'c')
    else:
        y = {'t': 3, 'c': 11, 'b': 20}[where]
        p.line(1, y, 22, y, 'r')
        for (x0, h) in ((4, 12), (13, 7)):
            y0 = {'t': 4, 'c': 12 - h // 2, 'b': 19 - h}[where]
            p.rect(x0, y0, x0 + 5, y0 + h, 'b', 'c')
    return p


def two_circles(fill_left, fill_right, fill_both, c='b'):
    p = Pic()
    for y in range(N):
        for x in range(N):
            a = math.hypot(x - 8.5, y - 11.5) <= 6.5
            b = math.hypot(x - 15.5, y - 11.5) <= 6.5
            f = fill_both if a and b else fill_left if a else fill_right if b else None
            if f: p.px(x, y, f)
    p.circle(8.5, 11.5, 7, c); p.circle(15.5, 11.5, 7, c)
    return p


icons = {}
icons['openmarkdlg'] = Pic(); icons['openmarkdlg'].rect(2, 15, 21, 21, 'k', 'g')
icons['openmarkdlg'].line(11, 1, 11, 13, 'r', 2); icons['openmarkdlg'].circle(12, 14, 2, 'o', 'y')
icons['userlogin'] = Pic(); icons['userlogin'].circle(11.5, 7, 4.5, 'k', 'y'); icons['userlogin'].circle(11.5, 22, 9, 'k', 'b')
icons['zoomin'] = magnifier(lambda p: (p.line(6, 9, 12, 9, 'k'), p.line(9, 6, 9, 12, 'k')))
icons['zoomout'] = magnifier(lambda p: p.line(6, 9, 12, 9, 'k'))
icons['zoomselected'] = magnifier(lambda p: p.rect(6, 6, 12, 12, 'r'))
icons['zoomworkarea'] = Pic()
for (x, y, dx, dy) in ((2, 2, 1, 1), (21, 2, -1, 1), (2, 21, 1, -1), (21, 21, -1, -1)):
    icons['zoomworkarea'].line(x, y, x + 5 * dx, y, 'k', 1); icons['zoomworkarea'].line(x, y, x, y + 5 * dy, 'k', 1)
icons['zoomworkarea'].rect(7, 7, 16, 16, 'b', 'c')
icons['mirrorx'] = Pic(); icons['mirrorx'].line(11, 1, 11, 22, 'g')
for y in range(5, 19):
    w = (y - 4) // 2
    for x in range(w): icons['mirrorx'].px(9 - x, y, 'b'); icons['mirrorx'].px(13 + x, y, 'c')
icons['mirrory'] = Pic(); icons['mirrory'].line(1, 11, 22, 11, 'g')
for x in range(5, 19):
    h = (x - 4) // 2
    for y in range(h): icons['mirrory'].px(x, 9 - y, 'b'); icons['mirrory'].px(x, 13 + y, 'c')
icons['pointdrag'] = Pic(); pts = [(3, 19), (9, 6), (15, 15), (20, 4)]
for a, b in zip(pts, pts[1:]): icons['pointdrag'].line(*a, *b, 'b')
for (x, y) in pts: icons['pointdrag'].rect(x - 1, y - 1, x + 1, y + 1, 'k', 'w')
icons['gears'] = Pic(); g = icons['gears']
for i in range(8):
    a = i * math.pi / 4
    g.line(round(11.5 + 7 * math.cos(a)), round(11.5 + 7 * math.sin(a)), round(11.5 + 10 * math.cos(a)), round(11.5 + 10 * math.sin(a)), 'g', 2)
g.circle(11.5, 11.5, 7, 'k', 'g'); g.circle(11.5, 11.5, 3, 'k', 'w')
icons['draw'] = Pic(); d = icons['draw']; d.line(4, 19, 18, 5, 'o', 3); d.line(3, 20, 5, 18, 'k', 2); d.line(18, 4, 20, 6, 'r', 2)
icons['importimg'] = Pic(); im = icons['importimg']; im.rect(2, 4, 21, 19, 'k', 'c')
im.line(3, 18, 9, 10, 'n', 2); im.line(9, 10, 13, 15, 'n', 2); im.line(13, 15, 16, 12, 'n', 2); im.line(16, 12, 20, 18, 'n', 2)
im.circle(16, 8, 2, 'y', 'y')
icons['drawdir'] = Pic(); icons['drawdir'].arrow(3, 19, 19, 5, 'b')
icons['tab'] = Pic(); t = icons['tab']; t.rect(2, 6, 21, 17, 'k', 'c'); t.rect(9, 6, 14, 10, 'k', 'w')
icons['group'] = Pic(); gr = icons['group']
for x in range(1, 23, 2): gr.px(x, 1, 'k'); gr.px(x, 22, 'k'); gr.px(1, x, 'k'); gr.px(22, x, 'k')
gr.rect(4, 4, 12, 12, 'b', 'c'); gr.rect(10, 10, 19, 19, 'b', 'c')
icons['ungroup'] = Pic(); ug = icons['ungroup']; ug.rect(2, 2, 10, 10, 'b', 'c'); ug.rect(13, 13, 21, 21, 'b', 'c')
ug.line(12, 5, 18, 5, 'k'); ug.line(5, 12, 5, 18, 'k')
icons['alignleft'] = aligned(False, 'l'); icons['centrehoriz'] = aligned(False, 'c'); icons['alignright'] = aligned(False, 'r')
icons['aligntop'] = aligned(True, 't'); icons['centrevert'] = aligned(True, 'c'); icons['alignbot'] = aligned(True, 'b')
icons['merge'] = Pic(); mg = icons['merge']; mg.arrow(3, 4, 10, 11, 'b'); mg.arrow(3, 19, 10, 12, 'b'); mg.rect(12, 7, 21, 16, 'k', 'c')
icons['split'] = Pic(); sp = icons['split']; sp.rect(2, 7, 11, 16, 'k', 'c'); sp.arrow(13, 11, 20, 4, 'b'); sp.arrow(13, 12, 20, 19, 'b')
icons['booladd'] = two_circles('c', 'c', 'c')
icons['boolsub'] = two_circles('c', None, None)
icons['boolinter'] = two_circles(None, None, 'c')
icons['closedevs'] = Pic(); cd = icons['closedevs']; cd.rect(3, 8, 10, 15, 'k', 'g'); cd.line(10, 10, 13, 10, 'k'); cd.line(10, 13, 13, 13, 'k')
cd.rect(15, 8, 21, 15, 'k', 'g'); cd.line(2, 2, 21, 21, 'r', 2)
# The application's own picture (window icon, About box): a scanner head
# whose beam marks a work piece.
icons['skrvco_icon'] = Pic(); ap = icons['skrvco_icon']; ap.rect(6, 1, 17, 7, 'k', 'g'); ap.rect(9, 7, 14, 9, 'k', 'l')
ap.line(11, 10, 11, 16, 'r', 2); ap.rect(1, 18, 22, 22, 'b', 'c'); ap.circle(11.5, 17, 2, 'o', 'y')

with open('../window/toolIcons.inc', 'w') as out:
    out.write('// Built-in tool pictures (24 x 24), drawn by icons/generate_tool_icons.py.\n')
    for name in sorted(icons):
        out.write(icons[name].xpm(name))
    out.write('\nstruct builtInIconEntry {\n    const char *name;\n    const char *const *xpm;\n};\n')
    out.write('static const builtInIconEntry builtInIcons[] = {\n')
    for name in sorted(icons):
        out.write('    {"%s", icon_%s},\n' % (name, name))
    out.write('};\n')
