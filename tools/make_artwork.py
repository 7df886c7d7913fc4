#!/usr/bin/env python3
"""Draws Manafall's artwork and map: the first version of the sources in assets/.

This is how the shipped pictures and the island were first made; from now on assets/ holds
the sources (edit menu.png and tile.png in a paint program, maps.json in Tiled). Run it to
start over from the generated pictures:

    python3 tools/make_artwork.py OUT          # writes OUT/menu.dat, tile.dat, maps.dat
    build/manafall-data unpack OUT assets      # turns them into the sheets and the map

Standard library only. The pictures use palette indices: tile.dat the explorer's colours
(the title ramps on 50..246, the explorer's blues on 32..49, glow 247..255), menu.dat the
title screen's, as the data tool's check requires.
"""
import math
import os
import sys
from random import Random

# --------------------------------------------------------------------------------------------
# Map tiles


S = 20


def blank(c=0):
    return [[c] * S for _ in range(S)]


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


# Ramps of the explorer's palette; k = 0 is the brightest entry of each.
def DG(k): return 176 + clamp(k, 0, 17)     # dark green
def G(k): return 50 + clamp(k, 0, 17)       # green
def BR(k): return 122 + clamp(k, 0, 17)     # brown
def GR(k): return 140 + clamp(k, 0, 17)     # grey
def VG(k): return 230 + clamp(k, 0, 16)     # violet grey (247 is a glow colour)
def GD(k): return 194 + clamp(k, 0, 17)     # gold
def WB(k): return 32 + clamp(k, 0, 17)      # the explorer's blues
def LB(k): return 158 + clamp(k, 0, 17)     # light blue
def RD(k): return 86 + clamp(k, 0, 17)      # red
def SB(k): return 68 + clamp(k, 0, 17)      # steel blue
def OR(k): return 104 + clamp(k, 0, 17)     # orange to yellow
def YL(k): return 212 + clamp(k, 0, 8)      # yellow
def OG(k): return 221 + clamp(k, 0, 8)      # orange


GLOW_GREY, GLOW_GREEN, GLOW_BLUE, GLOW_RED, GLOW_CYAN = 247, 248, 249, 250, 251
GLOW_SKY, GLOW_ROSE, GLOW_MAGENTA, GLOW_GOLD = 252, 253, 254, 255

GRASS = 5


def put(t, x, y, c):
    if 0 <= x < S and 0 <= y < S:
        t[y][x] = c


def putw(t, x, y, c):
    t[y % S][x % S] = c


def copy(t):
    return [row[:] for row in t]


def grass(seed=1, base=GRASS, specks=30):
    r = Random(seed)
    t = blank(DG(base))
    for _ in range(specks):
        x, y = r.randrange(S), r.randrange(S)
        t[y][x] = DG(base + r.choice([-2, -1, -1, 2, 2, 3]))
    for _ in range(7):  # blades: a light tip over a dark root
        x, y = r.randrange(S), r.randrange(S)
        putw(t, x, y, DG(base - 2))
        putw(t, x, y + 1, DG(base + 3))
    return t


def water(seed=2, base=7, light=3, dark=11, glints=True):
    r = Random(seed)
    t = blank(WB(base))
    for y in range(S):
        for x in range(S):
            if (x * 7 + y * 13 + (x * y) % 5) % 11 == 0:
                t[y][x] = WB(base + 1)
    for _ in range(6):  # wave crests: a light dash over a dark one
        x, y, n = r.randrange(S), r.randrange(S), r.choice([3, 4, 5])
        for i in range(n):
            putw(t, x + i, y, WB(light))
            putw(t, x + i + 1, y + 1, WB(dark))
    if glints:
        for _ in range(3):
            x, y = r.randrange(S), r.randrange(S)
            putw(t, x, y, LB(2))
            putw(t, x + 1, y, LB(6))
    return t


WATER = water()
DEEP = water(seed=3, base=12, light=9, dark=15, glints=False)


# ---- transitions: grass with a rim along the sides where another ground begins

EDGES = {'N': (0, -1), 'E': (1, 0), 'S': (0, 1), 'W': (-1, 0)}
CORNERS = {'NE': (1, -1), 'SE': (1, 1), 'SW': (-1, 1), 'NW': (-1, -1)}
# The twelve transitions of a set, in code order: four sides, four outer corners, four inner.
TRANSITIONS = [({'N'}, set()), ({'E'}, set()), ({'S'}, set()), ({'W'}, set()),
               ({'N', 'E'}, set()), ({'S', 'E'}, set()), ({'S', 'W'}, set()), ({'N', 'W'}, set()),
               (set(), {'NE'}), (set(), {'SE'}), (set(), {'SW'}), (set(), {'NW'})]

WOBBLE = [0, 0, 1, 1, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, -1, -1, 0, 0, 1, 0]
ROUND = 7


def rim_distance(x, y, edges, corners):
    """Distance of pixel (x, y) from the other ground; below 0 lies in it."""
    px, py = x + 0.5, y + 0.5
    d = 99.0
    along = {'N': x, 'S': x, 'E': y, 'W': y}
    sides = {'N': py, 'S': S - py, 'W': px, 'E': S - px}
    for e in edges:
        d = min(d, sides[e] - 0.6 * WOBBLE[along[e]])
    for name, (cx, cy) in CORNERS.items():
        a, b = name[0], name[1]
        kx = S if cx > 0 else 0
        ky = S if cy > 0 else 0
        if a in edges and b in edges:  # an outer corner: round it off
            ox = kx - cx * ROUND
            oy = ky - cy * ROUND
            inside = (px - ox) * cx > 0 and (py - oy) * cy > 0
            if inside:
                d = min(d, ROUND - math.hypot(px - ox, py - oy))
        elif name in corners:
            d = min(d, math.hypot(px - kx, py - ky))
    return d


def transition(edges, corners, other, rim, seed, under=None):
    """Grass meeting `other` (a tile drawn beyond the rim) along edges/corners. rim(d, x, y, r)
    gives the colour at distance d from the other ground, or None for grass."""
    r = Random(seed)
    t = copy(under) if under else grass(seed)
    for y in range(S):
        for x in range(S):
            d = rim_distance(x, y, edges, corners)
            if d < 0:
                t[y][x] = other[y][x]
            else:
                c = rim(d, x, y, r)
                if c is not None:
                    t[y][x] = c
    return t


def shore_rim(d, x, y, r):
    if d < 1:
        return LB(1) if (x + y) % 3 else LB(4)      # foam
    if d < 2:
        return GD(8)                                  # wet sand
    if d < 4.2:
        return GD(4) if r.random() < 0.8 else GD(2)   # sand
    if d < 5.2:
        return DG(GRASS + 3) if r.random() < 0.7 else None
    return None


def scree_rim(d, x, y, r):
    if d < 1:
        return VG(13)                                 # shadow at the foot of the rock
    if d < 2.5:
        return VG(r.choice([6, 8, 10, 12])) if r.random() < 0.85 else DG(GRASS + 5)
    if d < 4:
        return VG(r.choice([5, 8, 11])) if r.random() < 0.35 else DG(GRASS + 2)
    return None


def rock(seed=4, sites=3):
    """Rocky ground: rounded boulders lit from the top left, dark clefts between; tiles
    seamlessly."""
    r = Random(seed)
    pts = [(r.uniform(0, S), r.uniform(0, S)) for _ in range(sites)]
    t = blank(VG(8))
    for y in range(S):
        for x in range(S):
            cand = []
            for (qx, qy) in pts:
                for ox in (-S, 0, S):
                    for oy in (-S, 0, S):
                        dx, dy = x + 0.5 - (qx + ox), y + 0.5 - (qy + oy)
                        cand.append((dx * dx + dy * dy, dx, dy))
            cand.sort()
            (d1, dx, dy), (d2, _, _) = cand[0], cand[1]
            gap = math.sqrt(d2) - math.sqrt(d1)
            if gap < 1.0:
                t[y][x] = VG(16)
                continue
            rad = 8.5
            vx, vy = dx / rad, dy / rad
            h = math.sqrt(max(0.0, 1 - vx * vx - vy * vy))
            shade = (-vx - vy) * 0.7 + h * 0.6  # light from the top left
            if gap < 2.2:
                shade -= 0.35
            t[y][x] = VG(clamp(int(round(8 - shade * 7)), 1, 15))
    return t


def path_tile(mask, seed):
    """Dirt path on grass, joined to the sides in mask (N=1, E=2, S=4, W=8)."""
    r = Random(seed)
    t = grass(seed)
    half = 5.4
    arms = [(1, 0, -1), (2, 1, 0), (4, 0, 1), (8, -1, 0)]
    for y in range(S):
        for x in range(S):
            px, py = x + 0.5 - 10, y + 0.5 - 10
            d = math.hypot(px, py) - half + 0.4  # the centre patch
            for bit, ax, ay in arms:
                if mask & bit:
                    if ax == 0 and py * ay >= 0:
                        d = min(d, abs(px) - half - 0.6 * WOBBLE[y] * 0)
                    if ay == 0 and px * ax >= 0:
                        d = min(d, abs(py) - half)
            if d < -1:
                t[y][x] = BR(3) if r.random() < 0.7 else BR(r.choice([1, 1, 5, 6]))
            elif d < 0:
                t[y][x] = BR(6)
            elif d < 1:
                t[y][x] = DG(GRASS + 3)
    return t


# ---- ground variants

def flowers(seed):
    r = Random(seed)
    t = grass(seed)
    for _ in range(7):
        x, y = r.randrange(1, S - 1), r.randrange(1, S - 1)
        petal = r.choice([YL(0), RD(1), VG(0), SB(0), YL(2)])
        for dx, dy in ((0, -1), (1, 0), (0, 1), (-1, 0)):
            put(t, x + dx, y + dy, petal)
        put(t, x, y, YL(4) if petal != YL(0) else OR(6))
    return t


def tufts(seed):
    r = Random(seed)
    t = grass(seed)
    for _ in range(6):
        x, y = r.randrange(2, S - 2), r.randrange(3, S - 1)
        for dx, h in ((-1, 2), (0, 3), (1, 2)):
            for k in range(h):
                put(t, x + dx, y - k, DG(GRASS - 3 + k) if k else DG(GRASS + 4))
    return t


def clover(seed):
    r = Random(seed)
    t = grass(seed)
    for _ in range(10):
        x, y = r.randrange(S), r.randrange(S)
        putw(t, x, y, G(8))
        putw(t, x + 1, y, G(11))
        putw(t, x, y + 1, G(12))
    return t


def forest_floor(seed, base=10):
    r = Random(seed)
    t = grass(seed, base=base, specks=40)
    for _ in range(9):  # fallen leaves
        x, y = r.randrange(S), r.randrange(S)
        putw(t, x, y, BR(r.choice([4, 7, 9])))
        putw(t, x + 1, y, BR(11))
    return t


def mushrooms(seed):
    r = Random(seed)
    t = forest_floor(seed)
    for (x, y, big) in ((5, 7, True), (13, 5, False), (11, 14, True), (4, 15, False), (16, 12, False)):
        put(t, x, y + 1, GD(3))
        put(t, x, y + 2, GD(6))
        w = 2 if big else 1
        for dx in range(-w, w + 1):
            put(t, x + dx, y, GLOW_CYAN)
        if big:
            for dx in range(-1, 2):
                put(t, x + dx, y - 1, GLOW_CYAN)
            put(t, x - 1, y - 1, LB(0))
        else:
            put(t, x, y - 1, LB(2))
        for dx in range(-w - 1, w + 2):  # the light they throw
            if t[(y + 3) % S][(x + dx) % S] not in (GD(3), GD(6)):
                put(t, x + dx, y + 3, GLOW_GREEN)
    return t


def fairy_ring(seed):
    t = grass(seed)
    for (x, y, big) in ((10, 4, True), (4, 9, False), (16, 10, True), (7, 15, True), (13, 16, False)):
        put(t, x, y + 1, GD(3))
        put(t, x + 1, y + 1, DG(GRASS + 5))
        w = 1 if big else 0
        for dx in range(-w, w + 1):
            put(t, x + dx, y, GLOW_CYAN)
        put(t, x, y - 1 if big else y, LB(1))
    return t


def sand(seed):
    r = Random(seed)
    t = blank(GD(4))
    for _ in range(40):
        x, y = r.randrange(S), r.randrange(S)
        t[y][x] = GD(r.choice([2, 6, 7]))
    return t


def stump(seed):
    t = tufts(seed)
    cx, cy = 10, 11
    for y in range(S):
        for x in range(S):
            d = math.hypot((x + 0.5 - cx) / 5.5, (y + 0.5 - cy) / 4.5)
            if d < 1:
                ring = int(d * 4)
                t[y][x] = [BR(3), BR(6), BR(3), BR(9)][ring]
            elif d < 1.25 and y + 0.5 > cy:
                t[y][x] = BR(12)
    for x in range(5, 16):  # bark side below the cut
        for y in range(14, 17):
            if abs(x + 0.5 - cx) < 5.3:
                t[y][x] = BR(11) if x % 3 else BR(14)
    for x in range(6, 17):
        put(t, x, 17, DG(GRASS + 6))
    return t


def pebbles(seed):
    r = Random(seed)
    t = grass(seed)
    for _ in range(6):
        x, y = r.randrange(1, S - 2), r.randrange(1, S - 2)
        put(t, x, y, VG(3))
        put(t, x + 1, y, VG(6))
        put(t, x, y + 1, VG(8))
        put(t, x + 1, y + 1, VG(11))
        put(t, x + 1, y + 2, DG(GRASS + 5))
    return t


def cobble(seed=23):
    r = Random(seed)
    t = blank(GR(13))
    for row in range(4):
        shift = 0 if row % 2 == 0 else 3
        for col in range(4):
            x0, y0 = col * 5 + shift, row * 5
            base = r.choice([3, 4, 5, 6])
            for y in range(4):
                for x in range(4):
                    c = base
                    if x == 0 or y == 0:
                        c = base - 3
                    if x == 3 or y == 3:
                        c = base + 3
                    putw(t, x0 + x, y0 + y, GR(c))
    return t


COBBLE = cobble()


def cobble_rim(d, x, y, r):
    if d < 1:
        return GR(14)
    if d < 2:
        return DG(GRASS + 4)
    return None


def flagstones(seed=27, base=4):
    r = Random(seed)
    t = blank(VG(base))
    for y in range(S):
        for x in range(S):
            if x % 10 == 9 or y % 10 == 9:
                t[y][x] = VG(base + 8)
            elif x % 10 == 0 or y % 10 == 0:
                t[y][x] = VG(base - 2)
            elif r.random() < 0.12:
                t[y][x] = VG(base + r.choice([1, 2, 3]))
    return t


def rune_floor():
    t = flagstones(28)
    # a ring with four marks, cut into the stone and lit from within
    for y in range(S):
        for x in range(S):
            d = math.hypot(x + 0.5 - 10, y + 0.5 - 10)
            if 6.3 < d < 7.6:
                t[y][x] = GLOW_MAGENTA
            elif 7.6 <= d < 8.4 and t[y][x] != VG(12):
                t[y][x] = VG(10)
    for (x, y) in ((10, 5), (10, 14), (5, 10), (14, 10), (9, 9), (10, 10), (9, 10), (10, 9)):
        put(t, x, y, GLOW_MAGENTA)
    for (x, y) in ((9, 5), (10, 4), (9, 14), (10, 15), (4, 10), (5, 9), (15, 9), (14, 9)):
        put(t, x, y, GLOW_ROSE)
    return t


def crops(seed=24):
    r = Random(seed)
    t = blank(BR(9))
    for y in range(S):
        for x in range(S):
            if y % 5 == 4:
                t[y][x] = BR(12)
            elif y % 5 == 0:
                t[y][x] = BR(6)
    for y0 in (1, 6, 11, 16):
        for x in range(1, S, 3):
            put(t, x, y0 + 1, G(6))
            put(t, x, y0, G(3) if r.random() < 0.6 else G(9))
            put(t, x + 1, y0 + 1, G(12))
    return t


def wheat(seed=25):
    r = Random(seed)
    t = blank(GD(6))
    for x in range(S):
        for y in range(S):
            k = (x * 3 + y) % 7
            if k == 0:
                t[y][x] = GD(2)
            elif k == 3:
                t[y][x] = GD(9)
    for _ in range(14):
        x, y = r.randrange(S), r.randrange(S)
        putw(t, x, y, YL(1))
        putw(t, x, y + 1, GD(3))
    return t


def garden(seed=26):
    r = Random(seed)
    t = blank(BR(10))
    for _ in range(30):
        x, y = r.randrange(S), r.randrange(S)
        t[y][x] = BR(r.choice([8, 12, 13]))
    for y0 in range(2, S, 5):
        for x0 in range(2 + (y0 % 2) * 2, S, 5):
            c = r.choice([RD(1), YL(0), VG(0), OG(0)])
            put(t, x0, y0 + 1, DG(4))
            put(t, x0 - 1, y0 + 1, DG(7))
            put(t, x0 + 1, y0 + 1, DG(7))
            put(t, x0, y0, c)
            put(t, x0 - 1, y0, c)
            put(t, x0, y0 - 1, c)
    return t


# ---- things the player walks around

def shade_disc(t, cx, cy, rx, ry, ramp, lo, hi, rough=None, outline=None):
    for y in range(S):
        for x in range(S):
            vx, vy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            d = vx * vx + vy * vy
            if rough:
                d += rough(x, y)
            if d < 1:
                h = math.sqrt(1 - min(d, 1))
                light = (-vx - vy) * 0.55 + h * 0.5
                t[y][x] = ramp(clamp(int(round((lo + hi) / 2 - light * (hi - lo) / 1.6)), lo, hi))
            elif outline and d < 1.22:
                t[y][x] = outline


def ground_shadow(t, cx, cy, rx, ry, k=6):
    for y in range(S):
        for x in range(S):
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 < 1:
                c = t[y][x]
                if 176 <= c <= 193:
                    t[y][x] = DG(min(17, c - 176 + k))


def oak(seed):
    r = Random(seed)
    t = grass(seed)
    ground_shadow(t, 12, 16, 8, 3.5)
    for y in range(12, 18):
        for x in range(8, 12):
            t[y][x] = BR(9) if x == 8 else BR(12) if x < 11 else BR(14)
    put(t, 7, 17, BR(12))
    put(t, 12, 17, BR(13))
    bumps = [(r.uniform(0, 6.28), r.uniform(0.05, 0.16)) for _ in range(9)]

    def rough(x, y):
        a = math.atan2(y - 8, x - 10)
        return sum(b * math.cos(3 * a + p) for p, b in bumps[:3]) + r.uniform(-0.05, 0.05)

    shade_disc(t, 10, 7.5, 9, 7.5, DG, 0, 14, rough, outline=DG(17))
    for _ in range(14):  # leaves catching light
        x, y = r.randrange(3, 12), r.randrange(1, 9)
        if 176 <= t[y][x] <= 183:
            t[y][x] = G(9)
    return t


def pine(seed):
    r = Random(seed)
    t = grass(seed)
    ground_shadow(t, 12, 17, 7, 2.5)
    for y in range(16, 19):
        put(t, 9, y, BR(10))
        put(t, 10, y, BR(13))
    tiers = [(1, 7, 4), (5, 12, 6), (9, 16, 8)]
    for top, bottom, half in tiers:
        for y in range(top, bottom + 1):
            w = half * (y - top + 1) / (bottom - top + 1)
            for x in range(S):
                dx = x + 0.5 - 10
                if abs(dx) <= w + 0.3:
                    edge = abs(dx) > w - 1.0
                    k = 9 if dx < -1 else 12 if dx < 1.5 else 14
                    if edge:
                        k = 16
                    if y == bottom and not edge:
                        k = 15
                    t[y][x] = DG(k)
        for _ in range(3):
            y = r.randrange(top + 1, bottom)
            x = 10 - r.randrange(1, half)
            if 176 <= t[y][x] <= 190:
                t[y][x] = DG(5)
    return t


def canopy(seed=21):
    """A forest seen from above: crowns over crowns; tiles seamlessly."""
    r = Random(seed)
    t = blank(DG(17))
    crowns = [(r.uniform(0, S), r.uniform(0, S), r.uniform(5.5, 7.5)) for _ in range(7)]
    crowns.sort(key=lambda c: c[1])
    for (cx, cy, rad) in crowns:
        for ox in (-S, 0, S):
            for oy in (-S, 0, S):
                for y in range(S):
                    for x in range(S):
                        vx, vy = (x + 0.5 - cx - ox) / rad, (y + 0.5 - cy - oy) / rad
                        d = vx * vx + vy * vy
                        if d < 1:
                            h = math.sqrt(1 - d)
                            light = (-vx - vy) * 0.55 + h * 0.5
                            k = clamp(int(round(9 - light * 9)), 2, 15)
                            if d > 0.8:
                                k = 16
                            t[y][x] = DG(k)
    for _ in range(16):
        x, y = r.randrange(S), r.randrange(S)
        if 176 <= t[y][x] <= 181:
            t[y][x] = G(10)
    return t


def boulder(seed):
    r = Random(seed)
    t = grass(seed)
    ground_shadow(t, 11.5, 14, 9, 4)
    shade_disc(t, 10, 11, 8, 6.5, VG, 1, 14,
               lambda x, y: 0.08 * math.sin(x * 1.7 + y) + r.uniform(-0.04, 0.04), outline=VG(16))
    for (x, y) in ((7, 9), (8, 10), (9, 10), (12, 13), (13, 12)):
        put(t, x, y, VG(12))  # a crack
    return t


def crystal():
    t = grass(33)
    for y in range(S):  # the ground lit by the crystals
        for x in range(S):
            d = math.hypot((x + 0.5 - 10) / 9.5, (y + 0.5 - 14) / 5)
            if d < 1 and (x + 2 * y) % 4 == 0:
                t[y][x] = GLOW_CYAN
    prisms = [(6, 17, 3, 9), (14, 17, 3, 10), (10, 18, 4, 16)]
    for (cx, base, half, h) in prisms:
        top = base - h
        for y in range(top - half, base + 1):
            for x in range(cx - half, cx + half + 1):
                dx = x - cx
                if y < top and abs(dx) > (y - (top - half)):
                    continue  # the pointed tip
                if y == base and abs(dx) == half:
                    continue
                if abs(dx) == half or (y < top and abs(dx) == y - (top - half)):
                    c = WB(17)
                elif dx < 0:
                    c = LB(3)  # the lit face
                elif dx == 0:
                    c = LB(0)
                else:
                    c = GLOW_SKY  # the face that pulses with the glow
                put(t, x, y, c)
    for (x, y) in ((9, 4), (10, 3), (5, 9), (13, 8)):
        put(t, x, y, LB(0))
    return t


def standing_stone():
    t = grass(34)
    ground_shadow(t, 12, 17, 7, 2.5, k=7)
    for y in range(1, 18):
        for x in range(5, 15):
            w = 4.6 if y > 3 else 4.6 - (3 - y) * 1.2
            dx = x + 0.5 - 10
            if abs(dx) <= w:
                if abs(dx) > w - 1:
                    c = VG(15)
                else:
                    c = VG(4 if dx < -1.5 else 7 if dx < 2 else 11)
                t[y][x] = c
    rune = ["..#..", ".#.#.", "#.#.#", "..#..", ".###.", "..#.."]
    for j, line in enumerate(rune):
        for i, ch in enumerate(line):
            if ch == '#':
                put(t, 8 + i, 5 + j * 2 // 2 + j, GLOW_MAGENTA)
    for x in range(6, 15):
        put(t, x, 18, DG(GRASS + 7))
    return t


def lantern():
    t = grass(18)
    ground_shadow(t, 12, 18, 3, 1.5, k=7)
    for y in range(8, 19):
        put(t, 9, y, BR(6))
        put(t, 10, y, BR(12))
    put(t, 8, 18, GR(8))
    put(t, 11, 18, GR(10))
    for y in range(1, 8):  # the lantern: a cap, glass lit from within, a base
        for x in range(6, 14):
            if y == 1:
                c = GR(12) if 7 <= x <= 12 else None
            elif y == 7:
                c = GR(10) if 7 <= x <= 12 else None
            elif x in (6, 13):
                c = GR(12)
            elif y in (3, 4, 5) and 8 <= x <= 11:
                c = YL(0) if (x, y) in ((9, 4), (10, 4), (9, 3)) else GLOW_GOLD
            else:
                c = GLOW_GOLD
            if c is not None:
                put(t, x, y, c)
    put(t, 9, 0, GR(12))
    put(t, 10, 0, GR(12))
    return t


def well():
    t = grass(17)
    ground_shadow(t, 11.5, 12, 9.5, 8.5)
    for y in range(S):
        for x in range(S):
            d = math.hypot(x + 0.5 - 10, (y + 0.5 - 10) * 1.05)
            if d < 4.5:
                t[y][x] = WB(14) if y < 9 else WB(9)
            elif d < 8:
                a = math.atan2(y + 0.5 - 10, x + 0.5 - 10)
                light = -math.cos(a - 0.785)
                stone = (int(a * 4 + 8) + (1 if d > 6.3 else 0)) % 2
                t[y][x] = VG(clamp(int(6 - light * 4 + stone * 2), 1, 14))
                if abs(d - 6.3) < 0.45:
                    t[y][x] = VG(14)
    put(t, 9, 11, LB(2))
    put(t, 10, 11, LB(6))
    for x in range(1, 19):  # the crossbar with its rope
        put(t, x, 9, BR(4))
        put(t, x, 10, BR(11))
    for y in range(7, 13):
        put(t, 1, y, BR(8))
        put(t, 18, y, BR(12))
    put(t, 10, 11, GD(5))
    put(t, 10, 12, GD(7))
    return t


def fence(seed):
    t = grass(seed)
    for x in range(S):
        put(t, x, 8, BR(4))
        put(t, x, 9, BR(10))
        put(t, x, 13, BR(4))
        put(t, x, 14, BR(10))
        put(t, x, 15, DG(GRASS + 5))
        put(t, x, 10, DG(GRASS + 4))
    for px in (3, 15):
        for y in range(5, 16):
            put(t, px, y, BR(6))
            put(t, px + 1, y, BR(11))
        put(t, px, 4, BR(2))
        put(t, px + 1, 4, BR(7))
        put(t, px, 16, DG(GRASS + 6))
        put(t, px + 1, 16, DG(GRASS + 6))
        put(t, px + 2, 16, DG(GRASS + 5))
    return t


def roof(part):
    """Red shingles seen from the south, lighter toward the ridge: part 'L', 'M' or 'R'."""
    t = blank(RD(8))
    for y in range(2, 18):
        row = (y - 2) // 4
        yy = (y - 2) % 4
        shift = (row % 2) * 2
        for x in range(S):
            xx = (x + shift) % 4
            base = 4 + row * 2
            if yy == 3 or (yy == 2 and xx in (0, 3)):
                c = base + 5  # the shadow under each shingle's rounded end
            elif yy == 0 and xx == 1:
                c = base - 3
            elif xx == 0 and yy < 2:
                c = base + 3
            else:
                c = base
            t[y][x] = RD(c)
    for x in range(S):
        t[0][x] = RD(12)
        t[1][x] = RD(1) if x % 3 else RD(4)
        t[18][x] = BR(10)
        t[19][x] = BR(15)
    if part == 'L':
        for y in range(S):
            t[y][0], t[y][1] = BR(7), BR(12)
    if part == 'R':
        for y in range(S):
            t[y][18], t[y][19] = BR(12), BR(15)
    if part == 'M':  # a chimney
        for y in range(0, 8):
            for x in range(12, 17):
                t[y][x] = GR(13) if x == 16 or y == 7 else GR(4) if x == 12 else GR(8)
            t[y][12 + (y % 2) * 2] = GR(10)
        for x in range(12, 17):
            t[0][x] = GR(15)
    return t


def wall(kind):
    t = blank(GD(3))
    for y in range(S):
        for x in range(S):
            if (x * 5 + y * 3) % 17 == 0:
                t[y][x] = GD(5)
    for x in range(S):
        t[0][x] = BR(14)
        t[1][x] = BR(10)
        t[17][x] = BR(9)
        t[18][x] = BR(12)
        t[19][x] = DG(GRASS + 8)
    for y in range(1, 19):
        t[y][0], t[y][1] = BR(9), BR(12)
        t[y][18], t[y][19] = BR(9), BR(12)
    if kind == 'window':
        for y in range(4, 13):
            for x in range(5, 15):
                if y in (4, 12) or x in (5, 14):
                    c = BR(13)
                elif x in (9, 10) or y == 8:
                    c = BR(10)
                else:
                    c = GLOW_GOLD
                t[y][x] = c
        for (x, y) in ((6, 5), (7, 5), (6, 6), (11, 5), (12, 5), (11, 6)):
            t[y][x] = YL(1)
        for x in range(4, 16):
            t[13][x] = BR(6)
            t[14][x] = GD(9)
    else:  # a door
        for y in range(4, 18):
            for x in range(6, 14):
                dx = x + 0.5 - 10
                if y < 7 and dx * dx + (y - 7) ** 2 * 1.4 > 16:
                    continue
                if abs(dx) > 3:
                    c = BR(14)
                elif x % 2 == 0:
                    c = BR(7)
                else:
                    c = BR(9)
                t[y][x] = c
        t[11][12] = YL(0)
        for x in range(5, 15):
            t[18][x] = GR(6)
            t[19][x] = GR(11)
    return t


def bridge(across):
    """Planks over the water; across = 'EW' walks east-west."""
    t = copy(WATER)
    for y in range(S):
        for x in range(S):
            a, b = (x, y) if across == 'EW' else (y, x)
            if 3 <= b <= 16:
                if b in (3, 16):
                    c = BR(12)
                elif b in (4, 15):
                    c = BR(5) if a % 5 else BR(13)
                elif a % 4 == 3:
                    c = BR(13)
                else:
                    c = BR(3 + (a * 7 + b) % 3)
                t[y][x] = c
            elif b == 17:
                t[y][x] = WB(15)
    return t


def signpost():
    t = tufts(30)
    for y in range(6, 19):
        put(t, 9, y, BR(7))
        put(t, 10, y, BR(12))
    for y in range(3, 9):
        for x in range(3, 17):
            t[y][x] = BR(13) if y in (3, 8) or x in (3, 16) else BR(4)
    for x in range(5, 15, 2):
        put(t, x, 5, BR(11))
        put(t, x + 1, 6, BR(11))
    return t


def build_tiles():
    """The 100 records of tile.dat. Blocked (the explorer stops the player): 0 deep sea,
    1 water, 3 rock, 11-13 roof left/middle/right, 14 wall with window, 15 wall with door,
    16 fence, 17 well, 18 lantern, 21 forest, 22 oak, 31 pine, 32 boulder, 33 crystals,
    34 standing stone. Open: 2 grass (the explorer's fill), 4 flowers, 5 tufts, 6 clover,
    7 forest floor, 8 glowing mushrooms, 9 sand, 10 stump, 19/20 bridge east-west/north-south,
    23 cobbles, 24 crops, 25 wheat, 26 garden, 27 flagstones, 28 glowing rune, 29 pebbles,
    30 signpost, 35-50 path joined to N=1 E=2 S=4 W=8 (code 35 + sum), 51-62 grass at water,
    63-74 grass at rock, 75-86 grass at cobbles (each: N, E, S, W sides, NE, SE, SW, NW outer
    corners, NE, SE, SW, NW inner corners), 87 fairy ring, 88-99 grass."""
    t = [None]*100
    t[0]=DEEP; t[1]=WATER; t[2]=grass(1); t[3]=rock()
    t[4]=flowers(4); t[5]=tufts(5); t[6]=clover(6); t[7]=forest_floor(7); t[8]=mushrooms(8)
    t[9]=sand(9); t[10]=stump(10)
    t[11]=roof('L'); t[12]=roof('M'); t[13]=roof('R'); t[14]=wall('window'); t[15]=wall('door')
    t[16]=fence(16); t[17]=well(); t[18]=lantern(); t[19]=bridge('EW'); t[20]=bridge('NS')
    t[21]=canopy(); t[22]=oak(22); t[23]=COBBLE; t[24]=crops(); t[25]=wheat(); t[26]=garden()
    t[27]=flagstones(); t[28]=rune_floor(); t[29]=pebbles(29); t[30]=signpost()
    t[31]=pine(31); t[32]=boulder(32); t[33]=crystal(); t[34]=standing_stone()
    for m in range(16): t[35+m]=path_tile(m, 300+m)
    for i,(e,c) in enumerate(TRANSITIONS):
        t[51+i]=transition(e,c,WATER,shore_rim,100+i)
        t[63+i]=transition(e,c,t[3],scree_rim,200+i)
        t[75+i]=transition(e,c,COBBLE,cobble_rim,400+i)
    t[87]=fairy_ring(87)
    for k in range(88,100): t[k]=grass(k)
    return t

# --------------------------------------------------------------------------------------------
# The pictures of menu.dat: the player, the intro's logos and reveal words, the title, the menu


FONT = {
 'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
 'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
 'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
 'F': ["####", "#...", "#...", "###.", "#...", "#...", "#..."],
 'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
 'I': ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
 'K': ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
 'L': ["#...", "#...", "#...", "#...", "#...", "#...", "####"],
 'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
 'N': ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
 'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
 'P': ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
 'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
 'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
 'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
 'V': ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
 'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
 'Y': ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
 'Z': ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
}


class Strip:
    """A picture several records wide, cut into 20x20 records afterwards."""

    def __init__(self, tiles):
        self.w, self.h = tiles * S, S
        self.p = [[0] * self.w for _ in range(self.h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < self.w and 0 <= y < self.h else 0

    def records(self):
        return [[row[k * S:(k + 1) * S] for row in self.p] for k in range(self.w // S)]


def text_mask(text, sx, sy, gap):
    """The set of pixels of text in FONT scaled by (sx, sy), and its width."""
    pixels, x = set(), 0
    for ch in text:
        if ch == ' ':
            x += 3 * sx
            continue
        g = FONT[ch]
        for j, line in enumerate(g):
            for i, v in enumerate(line):
                if v == '#':
                    for a in range(sx):
                        for b in range(sy):
                            pixels.add((x + i * sx + a, j * sy + b))
        x += len(g[0]) * sx + gap
    return pixels, x - gap


def draw_text(strip, text, sx, sy, gap, top, body, outline=None, halo=None, shadows=(),
              left=None):
    """body(x, y) gives the colour of a letter pixel at row y within the letters."""
    mask, width = text_mask(text, sx, sy, gap)
    x0 = (strip.w - width) // 2 if left is None else left
    pts = {(x + x0, y + top) for (x, y) in mask}
    ring = lambda ps: {(x + dx, y + dy) for (x, y) in ps for dx in (-1, 0, 1) for dy in (-1, 0, 1)} - ps
    edge = ring(pts)
    for (dx, dy, c) in shadows:  # colour fringes offset from the letters
        for (x, y) in pts:
            if (x + dx, y + dy) not in pts:
                strip.put(x + dx, y + dy, c)
    if halo is not None:
        for (x, y) in ring(pts | edge):
            if strip.get(x, y) == 0:
                strip.put(x, y, halo)
    if outline is not None:
        for (x, y) in edge:
            strip.put(x, y, outline)
    for (x, y) in pts:
        strip.put(x, y, body(x - x0, y - top))
    return x0, width


# Title palette: the ramps of build_title_palette (k = 0 brightest).
def T_G(k): return 50 + clamp(k, 0, 17)
def T_B(k): return 68 + clamp(k, 0, 17)
def T_R(k): return 86 + clamp(k, 0, 17)
def T_O(k): return 104 + clamp(k, 0, 17)
def T_BR(k): return 122 + clamp(k, 0, 17)
def T_GR(k): return 140 + clamp(k, 0, 17)
def T_LB(k): return 158 + clamp(k, 0, 17)
def T_DG(k): return 176 + clamp(k, 0, 17)
def T_GD(k): return 194 + clamp(k, 0, 17)
def T_YL(k): return 212 + clamp(k, 0, 8)
def T_OG(k): return 221 + clamp(k, 0, 8)
def T_VG(k): return 230 + clamp(k, 0, 16)


DARK = 246          # the darkest violet grey: outlines
FLASH_BLUE, FLASH_GREEN, FLASH_RED = 29, 30, 31
HIGHLIGHT, HIGHLIGHT_SOFT = 12, 5   # the menu's selection colours
CONFIRM = 250                        # flashed when an entry is confirmed; glows meanwhile


def plate(s, x0, y0, x1, y1, fill, rim, inner=None, cut=2):
    """A dark rounded plate behind lettering, so that it reads over the backdrop lines."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            dx = min(x - x0, x1 - x)
            dy = min(y - y0, y1 - y)
            if dx + dy < cut:
                continue
            if dx == 0 or dy == 0 or dx + dy == cut:
                c = rim(x, y) if callable(rim) else rim
            elif inner is not None and (dx == 1 or dy == 1 or dx + dy == cut + 1):
                c = inner
            else:
                c = fill(x, y) if callable(fill) else fill
            s.put(x, y, c)


def studio_logo():
    s = Strip(3)
    plate(s, 0, 0, s.w - 1, S - 1, T_VG(15), DARK, T_VG(11))
    draw_text(s, "VIVAZEZ", 1, 2, 3, 2, lambda x, y: T_O(2 + y), outline=DARK)
    for x in range(6, 54):  # an underline that fades out at both ends
        k = abs(x - 30)
        if k < 22:
            s.put(x, 17, T_YL(0) if k < 10 else T_OG(2) if k < 17 else T_O(8))
    return s.records()


def presents_plate():
    s = Strip(4)
    for y in range(S):
        for x in range(s.w):
            corner = (x < 2 or x > s.w - 3) and (y < 2 or y > S - 3)
            if corner:
                continue
            if y in (0, S - 1) or x in (0, s.w - 1):
                c = DARK
            elif y in (1, S - 2) or x in (1, s.w - 2):
                c = T_VG(4) if y < 10 else T_VG(9)
            else:
                c = T_VG(13) if (x + y) % 2 else T_VG(14)
            s.put(x, y, c)
    draw_text(s, "PRESENTS", 1, 2, 3, 3, lambda x, y: T_GD(y // 2), outline=DARK)
    return s.records()


def starfield(s, seed, count, colours):
    r = Random(seed)
    for _ in range(count):
        x, y = r.randrange(1, s.w - 1), r.randrange(1, S - 1)
        if s.get(x, y) == 0:
            c = r.choice(colours)
            s.put(x, y, c)
            if r.random() < 0.35:
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    if s.get(x + dx, y + dy) == 0:
                        s.put(x + dx, y + dy, c)


def reveal_sky():
    s = Strip(6)
    starfield(s, 65, 26, [FLASH_RED, FLASH_GREEN, FLASH_BLUE, T_VG(2)])
    draw_text(s, "THE SKY OPENS", 1, 2, 2, 3, lambda x, y: T_VG(y // 3), outline=DARK)
    return s.records()


def reveal_word(text, tiles, sx, seed):
    s = Strip(tiles)
    draw_text(s, text, sx, 2, 2 if sx > 1 else 1, 3, lambda x, y: T_LB(y // 2),
              outline=DARK, shadows=((-2, 0, FLASH_RED), (2, 1, FLASH_BLUE), (0, -2, FLASH_GREEN)))
    starfield(s, seed, 6, [FLASH_RED, FLASH_GREEN, FLASH_BLUE])
    return s.records()


def wordmark():
    s = Strip(5)

    def body(x, y):
        if y == 0:
            return T_YL(0)
        return T_GD(clamp(y - 1, 0, 13))

    plate(s, 0, 0, s.w - 1, S - 1, T_VG(15), 255, DARK, cut=3)
    draw_text(s, "MANAFALL", 2, 2, 2, 3, body, outline=DARK)
    return s.records()


def falling_star():
    t = blank(0)
    for y in range(S):
        for x in range(S):
            d = math.hypot(x + 0.5 - 10, y + 0.5 - 10)
            if d < 8.6:
                t[y][x] = T_VG(15)
            elif d < 9.7:
                t[y][x] = 252
            elif d < 10.3:
                t[y][x] = DARK
    # the trail, from the upper right down to the star
    for i in range(8):
        x, y = 15 - i, 4 + i * 0.75
        for w in range(-1, 2):
            c = T_LB(6 + 2 * (7 - i) // 3) if w == 0 else 251
            if abs(w) == 1 and i < 3:
                continue
            put(t, int(x), int(y + w), c)
    cx, cy = 8, 11
    for y in range(S):
        for x in range(S):
            dx, dy = x - cx, y - cy
            if abs(dx) + abs(dy) <= 2 or (dx == 0 and abs(dy) <= 5) or (dy == 0 and abs(dx) <= 5):
                c = T_LB(0) if abs(dx) + abs(dy) <= 1 else T_LB(8) if max(abs(dx), abs(dy)) > 3 else T_LB(2)
                t[y][x] = c
    t[cy][cx] = T_YL(0)
    for (x, y) in ((cx - 3, cy - 3), (cx + 3, cy + 3), (cx + 3, cy - 3), (cx - 3, cy + 3)):
        put(t, x, y, 251)
    return t


def icon(kind, selected):
    t = blank(0)
    b = Strip(1)
    if selected:
        plate(b, 0, 0, S - 1, S - 1, T_VG(14), HIGHLIGHT, HIGHLIGHT_SOFT, cut=3)
    else:
        plate(b, 0, 0, S - 1, S - 1, T_VG(15), T_VG(7), DARK, cut=3)
    t = b.records()[0]
    if selected:
        metal, metal_dark, accent, glow = HIGHLIGHT_SOFT, HIGHLIGHT, HIGHLIGHT, CONFIRM
    else:
        metal, metal_dark, accent, glow = T_VG(2), T_VG(8), T_GD(4), None
    if kind == 'start':  # a sword, point up
        put(t, 9, 3, metal)
        for y in range(4, 12):
            put(t, 8, y, metal)
            put(t, 9, y, metal if y < 6 else metal_dark)
            put(t, 10, y, metal_dark)
        put(t, 9, 4, metal)
        for x in range(5, 15):
            put(t, x, 12, accent)
        put(t, 5, 11, accent)
        put(t, 14, 11, accent)
        for y in range(13, 16):
            put(t, 9, y, T_BR(6))
            put(t, 10, y, T_BR(10))
        put(t, 9, 16, accent)
        put(t, 10, 16, accent)
    elif kind == 'story':  # an open book
        for y in range(5, 15):
            for x in range(3, 17):
                if x in (9, 10):
                    c = T_BR(10) if not selected else metal_dark
                elif y in (5, 14) or x in (3, 16):
                    c = metal_dark
                else:
                    c = metal
                t[y][x] = c
        for y in (7, 9, 11):
            for x in list(range(5, 8)) + list(range(12, 15)):
                t[y][x] = T_VG(10) if not selected else HIGHLIGHT
        for x in range(4, 16):
            put(t, x, 15, T_BR(8) if not selected else accent)
    else:  # quit: a door standing open onto the dark
        for y in range(3, 17):
            for x in range(5, 15):
                dx = x + 0.5 - 10
                if y < 6 and dx * dx + (y - 6) ** 2 * 1.6 > 26:
                    continue
                if abs(dx) > 4 or y == 16:
                    c = metal_dark if selected else T_VG(8)
                else:
                    c = 0
                t[y][x] = c
        for y in range(6, 16):  # the door leaf, swung open
            put(t, 7, y, metal if selected else T_BR(4))
            put(t, 8, y, accent if selected else T_BR(8))
        for y in range(3, 16):
            for x in range(6, 14):
                if t[y][x] == 0:
                    t[y][x] = DARK
        put(t, 8, 11, T_YL(0))
    if glow:  # the corners light up when the entry is confirmed
        for (x, y) in ((2, 1), (1, 2), (17, 1), (18, 2), (1, 17), (2, 18), (18, 17), (17, 18)):
            t[y][x] = glow
    return t


def player():
    """The hero: a young mage in a blue robe with a staff, on the island's grass."""
    t = grass(1)  # the same as map tile 2, so that at rest on grass no square shows
    art = [
        "....................",
        "..........#.........",
        ".........#h#........",
        "........#hhh#.......",
        ".......#hhhhh#...*..",
        "......#gggggggg#.s..",
        ".......#sffss#...|..",
        ".......#feef#...#|..",
        "........#ff#...#r|..",
        ".......#rrrrr##rr|..",
        "......#rRrrrrrrr#|..",
        "......#rRrrrrrr#.|..",
        "......#rRrrrrrr#.|..",
        ".....#rRRrrrrrrr#|..",
        ".....#rRrrrrrrrr#|..",
        ".....#rrrrrrrrrr#|..",
        "......#bb####bb#.|..",
        "......##########.#..",
        "....................",
        "....................",
    ]
    colours = {'#': DARK, 'h': T_B(2), 'g': T_GD(2), 's': T_B(8), 'f': T_GD(3), 'e': T_VG(14),
               'r': T_B(6), 'R': T_B(1), 'b': T_BR(6), '|': T_BR(5), '*': 252}
    for y, line in enumerate(art):
        for x, ch in enumerate(line):
            if ch in colours:
                t[y][x] = colours[ch]
    for (x, y) in ((16, 4), (18, 4), (17, 3)):  # the staff's orb, glowing
        t[y][x] = 251
    t[4][17] = T_LB(0)
    for x in range(5, 18):  # a shadow on the grass
        if t[18][x] not in (DARK,):
            t[18][x] = 176 + 11
    return t


def build_menu():
    recs = [blank(0) for _ in range(100)]
    recs[10] = player()
    for i, r in enumerate(reveal_sky()):
        recs[65 + i] = r
    for i, r in enumerate(reveal_word("MANA", 4, 3, 71)):
        recs[71 + i] = r
    for i, r in enumerate(reveal_word("WILL", 3, 2, 75)):
        recs[75 + i] = r
    for i, r in enumerate(reveal_word("FALL", 2, 2, 78)):
        recs[78 + i] = r
    for i, r in enumerate(studio_logo()):
        recs[80 + i] = r
    for i, r in enumerate(presents_plate()):
        recs[83 + i] = r
    recs[87], recs[88] = icon('start', False), icon('start', True)
    recs[89], recs[90] = icon('story', False), icon('story', True)
    recs[91], recs[92] = icon('quit', False), icon('quit', True)
    recs[94] = falling_star()
    for i, r in enumerate(wordmark()):
        recs[95 + i] = r
    return recs


# --------------------------------------------------------------------------------------------
# The island

def make_terrain():
    """The island as letters, one a cell (see OBJECT for what each becomes)."""
    N = 64
    T=[['~']*N for _ in range(N)]
    def setc(c,r,ch):
        if 0<=c<N and 0<=r<N: T[r][c]=ch
    def get(c,r):
        return T[r][c] if 0<=c<N and 0<=r<N else '~'
    rng=Random(1997)
    ph=[rng.uniform(0,6.28) for _ in range(4)]
    for r in range(N):
        for c in range(N):
            dx=(c-32.5)/25; dy=(r-31.5)/27
            a=math.atan2(dy,dx)
            wob=0.06*math.sin(3*a+ph[0])+0.05*math.sin(5*a+ph[1])+0.035*math.sin(9*a+ph[2])
            v=abs(dx)**2.4+abs(dy)**2.4
            if v < (1-wob)**2.4 and 9<=c<=56 and 5<=r<=58: T[r][c]='.'
    for r in range(N):
        for c in range(N):
            if T[r][c]=='~' and any(get(c+i,r+j)=='.' for i in range(-2,3) for j in range(-2,3)):
                T[r][c]='w'
    def fill(c0,r0,c1,r1,ch):
        for r in range(r0,r1+1):
            for c in range(c0,c1+1): setc(c,r,ch)
    def blob(cx,cy,rx,ry,ch,seed,only='.'):
        g=Random(seed); p=[g.uniform(0,6.28) for _ in range(3)]
        for r in range(N):
            for c in range(N):
                dx=(c-cx)/rx; dy=(r-cy)/ry; a=math.atan2(dy,dx)
                k=1+0.12*math.sin(3*a+p[0])+0.08*math.sin(5*a+p[1])
                if dx*dx+dy*dy < k*k and (only is None or T[r][c] in only): T[r][c]=ch
    def road(pts):
        for (c0,r0),(c1,r1) in zip(pts,pts[1:]):
            c,r=c0,r0
            while True:
                cur=T[r][c]
                if cur in 'w~': T[r][c]='H' if r0==r1 else 'V'
                elif cur in '.=rF7?op': T[r][c]='='
                if (c,r)==(c1,r1): break
                if c!=c1: c+= 1 if c1>c else -1
                else: r+= 1 if r1>r else -1
    def scatter(c0,r0,c1,r1,chars,count,seed,keep=1):
        g=Random(seed)
        for _ in range(count):
            c,r=g.randint(c0,c1),g.randint(r0,r1)
            if T[r][c]=='.' and all(get(c+i,r+j) not in 'w~=CHV' for i in range(-keep,keep+1) for j in range(-keep,keep+1)):
                T[r][c]=g.choice(chars)
    # the highlands in the north-east, with a hollow where the crystals grow
    blob(46,15,10,8,'r',5)
    blob(47,14,3.6,2.8,'.',6,only='r')
    # the river, from the north shore to the south shore: only bridges cross it
    river=[(37,4),(36,8),(35,12),(34,16),(33,20),(33,24),(34,28),(35,32),(34,36),(32,40),(31,44),(31,48),(32,52),(33,56),(33,60)]
    for (c0,r0),(c1,r1) in zip(river,river[1:]):
        steps=max(abs(c1-c0),abs(r1-r0))*2
        for i in range(steps+1):
            c=round(c0+(c1-c0)*i/steps); r=round(r0+(r1-r0)*i/steps)
            setc(c,r,'w'); setc(c+1,r,'w')
    # a strip of grass between the highlands and the river
    for r in range(N):
        for c in range(N):
            if T[r][c]=='r' and any(get(c+i,r+j) in 'w~' for i in (-1,0,1) for j in (-1,0,1)):
                T[r][c]='.'
    # boulders fallen at the highlands' foot break up their edge
    g=Random(24)
    for r in range(N):
        for c in range(N):
            if (T[r][c]=='.' and g.random()<0.3
                    and any(get(c+i,r+j)=='r' for i,j in ((0,1),(1,0),(0,-1),(-1,0)))
                    and not any(get(c+i,r+j) in 'w~=' for i in (-2,-1,0,1,2) for j in (-2,-1,0,1,2))):
                T[r][c]='b'
    # a lake in the east
    blob(49,31,4.2,3.0,'w',7)
    # the forest in the south-west, and a clearing where mushrooms glow
    blob(19,43,9.5,10,'F',8)
    blob(15,45,2.6,2.2,'7',9,only='F')
    # the village around its green; the player starts on the green at (18, 13)
    fill(25,12,28,14,'C')
    V = {
     (16,8):'ggg', (19,8):'.**.',
     (16,9):'LMR', (16,10):'WDW', (20,9):'LR', (20,10):'DW',
     (13,12):'LR', (13,13):'DW',
     (19,17):'LMR', (19,18):'WDW',
     (24,9):'LMR', (24,10):'WWD',
     (20,14):'u', (17,14):'*', (16,12):'*',
     (14,10):'l', (23,10):'l', (14,17):'l', (23,17):'l', (28,11):'l',
     (11,19):'fffff', (11,20):'xxxxx', (11,21):'xxxxx', (11,22):'xxxxx',
     (21,21):'fffff', (21,22):'yyyyy', (21,23):'yyyyy', (21,24):'yyyyy',
     (24,15):'n',
    }
    for (c,r),text in V.items():
        for i,ch in enumerate(text): setc(c+i,r,ch)
    # roads: the lane round the green, doors to the lane, the lane to the world
    road([(15,11),(22,11),(22,16),(15,16),(15,11)])
    road([(17,10),(17,11)]); road([(20,10),(20,11)]); road([(26,10),(26,12)])
    road([(13,13),(13,14),(15,14)]); road([(20,18),(20,19),(18,19)])
    road([(22,13),(25,13)])
    road([(28,13),(40,13),(40,17),(44,17),(45,14)])

    road([(18,16),(18,27),(38,27),(38,30),(44,30),(44,38),(46,38),(46,40)])
    road([(18,27),(18,35),(15,35),(15,44)])
    road([(18,35),(22,35),(22,48),(40,48),(46,48),(46,46)])
    # the shrine: a ring of standing stones on flagstones around a lit rune
    for r in range(39,48):
        for c in range(42,51):
            if (c-46)**2+(r-43)**2 <= 6.5 and T[r][c] in '.=': T[r][c]='Q'
    setc(46,43,'U')
    for (c,r) in ((43,40),(49,40),(42,43),(50,43),(43,46),(49,46)): setc(c,r,'s')
    # crystals in the hollow
    for (c,r) in ((46,12),(48,12),(49,14),(47,16),(49,16)): setc(c,r,'c')
    # forest edge: the outer trees stand apart
    for r in range(N):
        for c in range(N):
            if T[r][c]=='F' and any(get(c+i,r+j) not in 'F?' for i,j in ((0,1),(1,0),(0,-1),(-1,0),(1,1),(-1,-1),(1,-1),(-1,1))):
                T[r][c]='?'
    g=Random(11)
    for r in range(N):
        for c in range(N):
            if T[r][c]=='?': T[r][c]=g.choice('ooop')
    for (c,r) in ((14,45),(16,44),(15,46),(13,45)): 
        if get(c,r)=='7': setc(c,r,'8')
    # groves, meadows and stones
    scatter(24,6,32,11,'oop',16,12)
    scatter(9,25,17,34,'oopp',18,13)
    scatter(37,20,55,28,'ppob',20,14)
    scatter(37,33,55,40,'ooptb',18,15)
    scatter(24,50,30,57,'oop',10,16)
    scatter(38,50,52,56,'**tkb',16,17)
    scatter(25,28,31,44,'*tvok',16,18)
    scatter(24,14,32,26,'**tvo',14,20)
    scatter(38,31,47,37,'oopb',10,21)
    scatter(50,34,55,50,'oppt',12,22)
    scatter(10,36,13,55,'oop',10,23)
    scatter(37,8,44,22,'bbk',10,19,keep=0)
    # fairy rings in the eastern meadows, a jetty below the village
    for (c,r) in ((52,22),(53,23),(51,23),(52,24),(40,53),(41,54),(39,54),(40,55),(27,33),(28,34),(26,34)):
        if get(c,r)=='.': setc(c,r,'m')
    for r in (14,15,16):
        if get(9,r) in 'w~': setc(9,r,'V')
    setc(10,14,'='); setc(11,14,'=')

    return T


N=64
OBJECT = {'~':0,'w':1,'r':3,'F':21,'C':23,'o':22,'p':31,'b':32,'c':33,'s':34,'l':18,'u':17,'f':16,
          'L':11,'M':12,'R':13,'W':14,'D':15,'*':4,'t':5,'v':6,'k':29,'7':7,'8':8,'S':10,'x':24,
          'y':25,'g':26,'Q':27,'U':28,'n':30,'H':19,'V':20,'z':9,'m':87}
SETS = [('w~', 51), ('r', 63), ('C', 75)]  # other ground: grass tiles that meet it
def codes(T, seed=64):
    rng = Random(seed)
    T = [row[:] for row in T]
    def get(c, r):
        return T[r][c] if 0 <= c < N and 0 <= r < N else '~'
    def pattern(c, r, mats):
        e = {n for n, (dx, dy) in EDGES.items() if get(c + dx, r + dy) in mats}
        k = {n for n, (dx, dy) in CORNERS.items()
             if get(c + dx, r + dy) in mats and n[0] not in e and n[1] not in e}
        return e, k
    # grass that meets another ground in a way no transition draws becomes that ground
    changed = True
    while changed:
        changed = False
        for r in range(N):
            for c in range(N):
                if T[r][c] != '.': continue
                for mats, base in SETS:
                    e, k = pattern(c, r, mats)
                    if not e and not k: continue
                    if (e, k if not e else set()) not in TRANSITIONS:
                        T[r][c] = mats[0]; changed = True
                    break
    out = bytearray(N * N)
    for r in range(N):
        for c in range(N):
            ch = T[r][c]
            code = None
            if ch == '.':
                code = 2
                for mats, base in SETS:
                    e, k = pattern(c, r, mats)
                    if e or k:
                        code = base + TRANSITIONS.index((e, k if not e else set()))
                        break
                if code == 2:
                    x = rng.random()
                    code = 4 if x < 0.05 else 5 if x < 0.10 else 6 if x < 0.13 else 29 if x < 0.15 else 2
            elif ch == '=':
                m = 0
                for bit, (dx, dy) in ((1, (0, -1)), (2, (1, 0)), (4, (0, 1)), (8, (-1, 0))):
                    n = get(c + dx, r + dy)
                    if n in '=CQU' or (n == 'D' and bit == 1) or (n == 'H' and bit in (2, 8)) or (n == 'V' and bit in (1, 4, 8)):
                        m |= bit
                code = 35 + m
            else:
                code = OBJECT[ch]
            out[r * N + c] = code
    return out


def records_bytes(records):
    out = bytearray()
    for t in records:
        assert len(t) == S and all(len(row) == S for row in t)
        for row in t:
            out += bytes(row)
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_artwork.py OUT")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {'menu.dat': records_bytes(build_menu()), 'tile.dat': records_bytes(build_tiles()),
             'maps.dat': bytes(codes(make_terrain()))}
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
