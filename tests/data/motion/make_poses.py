#!/usr/bin/env python3
"""Writes rig_poses.json: four small creatures, their rig weights and a pose of each kind.

This is an independent second writing of the rig and its deformation, kept only to check
the library against; run it from this folder after changing a formula on purpose:

    python3 make_poses.py > rig_poses.json
"""
import json
import math

GLOW = 5  # palette slot made glowing in the fixtures


def box(cells, x0, x1, y0, y1, z0, z1, c):
    for z in range(z0, z1 + 1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                cells[(x, y, z)] = c


def biped():
    cells = {}
    box(cells, 2, 3, 2, 3, 0, 3, 1)    # left leg
    box(cells, 2, 3, 6, 7, 0, 3, 1)    # right leg
    box(cells, 2, 3, 2, 7, 4, 8, 2)    # torso
    box(cells, 2, 3, 0, 1, 5, 7, 3)    # arms
    box(cells, 2, 3, 8, 9, 5, 7, 3)
    box(cells, 2, 3, 3, 6, 9, 10, 4)   # head
    return {"name": "biped", "size": [6, 10, 12], "cells": cells}


def quadruped():
    cells = {}
    for x in (1, 9):
        for y in (1, 4):
            box(cells, x, x + 1, y, y, 0, 2, 1)   # legs
    box(cells, 1, 10, 1, 4, 3, 5, 2)            # body
    box(cells, 10, 11, 2, 3, 6, 7, 4)           # head
    return {"name": "quadruped", "size": [12, 6, 9], "cells": cells}


def lantern():
    cells = {}
    box(cells, 1, 2, 1, 2, 0, 1, 1)     # foot
    box(cells, 1, 2, 1, 2, 2, 2, GLOW)  # a glowing band low in the body
    box(cells, 1, 2, 1, 2, 3, 6, 2)     # body
    box(cells, 1, 2, 1, 2, 7, 9, GLOW)  # flame
    return {"name": "lantern", "size": [4, 4, 10], "cells": cells}


def dot():
    return {"name": "dot", "size": [3, 3, 3], "cells": {(1, 1, 0): 1}}


def S(t):
    if not t > 0:
        t = 0.0
    if t > 1:
        t = 1.0
    return t * t * (3 - 2 * t)


def rnd(v):
    # halves away from zero
    a = abs(v)
    r = math.floor(a)
    if a - r >= 0.5:
        r += 1
    return int(r) if v >= 0 else -int(r)


def rig(model):
    size = model["size"]
    cells = model["cells"]
    order = sorted(cells, key=lambda p: (p[2], p[1], p[0]))
    lo = list(size)
    hi = [0, 0, 0]
    low_glow = size[2]
    for p in order:
        for a in range(3):
            lo[a] = min(lo[a], p[a])
            hi[a] = max(hi[a], p[a])
        if cells[p] == GLOW:
            low_glow = min(low_glow, p[2])
    height = float(max(hi[2] - lo[2] + 1, 1))
    headroom = size[2] - hi[2] - 1
    floor = [p for p in order if p[2] == lo[2]]
    fx = [p[0] for p in floor]
    fy = [p[1] for p in floor]
    cx = (min(fx) + max(fx)) / 2 if min(fx) < max(fx) else (lo[0] + hi[0]) / 2
    cy = (min(fy) + max(fy)) / 2 if min(fy) < max(fy) else (lo[1] + hi[1]) / 2
    top_third = lo[2] + int(0.66 * height)
    split = max(lo[2] + 1, min(top_third, low_glow))
    index = {}
    parts = []
    for i, p in enumerate(order):
        x, y, zc = p
        nb = [index.get((x - 1, y, zc), -1) + 1, index.get((x, y - 1, zc), -1) + 1, index.get((x, y, zc - 1), -1) + 1]
        index[p] = i
        z = (zc - lo[2]) / max(1.0, height - 1)
        lat = []
        for coord, centre, a, rev in ((y, cy, 1, False), (x, cx, 0, True)):
            m = 2 * (coord - centre) / max(1.0, float(hi[a] - lo[a]))
            if rev:
                m = -m
            side = -1.0 if math.copysign(1.0, m) < 0 else 1.0
            n = abs(m)
            arm = S((z - 0.27) / 0.09) * S((n - 0.34) / 0.48) * S((0.59 - z) / 0.15)
            wing = S((z - 0.08) / 0.27) * S((n - 0.15) / 0.85)
            lat.append({"side": side, "arm": arm, "wing": wing})
        tip = 0.0
        if zc >= split and (cells[p] == GLOW or split == top_third):
            tip = S((zc - split + 1) / max(hi[2] - split + 1, 1))
        parts.append({"at": list(p), "color": cells[p], "neighbors": nb, "z": z,
                      "upper": S((z - 0.12) / 0.54), "leg": S((0.28 - z) / 0.21), "tip": tip, "lateral": lat})
    return {"height": height, "headroom": headroom, "parts": parts}


def deform(model, r, clip, phase):
    size = model["size"]
    parts = r["parts"]
    f = phase - math.floor(phase)
    th = 2 * math.pi * f
    s, c = math.sin(th), math.cos(th)
    p = clip["power"] / 100
    h = r["height"]
    ph = p * h
    lift = (1 - c) / 2
    A = S(f / 0.35) - S((f - 0.44) / 0.11)
    B = S((f - 0.44) / 0.11) - S((f - 0.62) / 0.38)
    C = S(f / 0.24) - S((f - 0.72) / 0.28)
    D = S(f / 0.12) - S((f - 0.22) / 0.78)
    bob = max(1.0, 0.036 * h) * lift * p
    if r["headroom"] == 0:
        bob = -bob
    dr = -1.0 if clip.get("reverse") else 1.0
    swap = clip.get("axis") == "y"
    kind = clip["kind"]
    lean = clip.get("lean", 0)
    E = B - 0.6 * A if kind == "attack" else C
    cells = {}
    placed = []
    stats = {"clamped": 0, "padding": [0, 0, 0], "collapsed": 0, "bridged": 0, "fallback": False}
    for part in parts:
        u, l, t = part["upper"], part["leg"], part["tip"]
        lim = part["lateral"][1] if swap else part["lateral"][0]
        sg, a, w = lim["side"], lim["arm"], lim["wing"]
        F = L = V = 0.0
        if kind == "idle":
            F = 0.013 * ph * s * u
            V = bob * (u - 0.45 * w)
        elif kind in ("walk", "run"):
            m = 1.6 if kind == "run" else 1.0
            F = ph * ((0.092 * l - 0.082 * a) * m * sg * s + 0.07 * (m - 1) * u)
            V = ph * (0.056 * m * l * max(0.0, sg * c) - 0.032 * m * (s * s) * u)
        elif kind == "attack":
            F = ph * (u * (0.14 * B - 0.09 * A) + a * (0.13 * B - 0.035 * A))
            V = ph * (u * (-0.08 * A - 0.025 * B) + a * (0.12 * A + 0.045 * B))
        elif kind == "guard":
            F = ph * C * (0.045 * u + 0.075 * a)
            L = -0.06 * ph * C * sg * a
            V = ph * C * (0.22 * a - 0.09 * u)
        elif kind == "knockback":
            F = -ph * D * (0.137 * u + 0.045 * a)
            V = ph * D * (0.028 * u - 0.11 * w)
        elif kind == "flicker":
            phi = th - 1.5 * t
            F = max(1.4, 0.09 * ph) * t * (math.sin(phi) + 0.47 * math.sin(3 * phi))
            L = 0.045 * ph * t * math.cos(2 * phi)
            V = 0.067 * ph * t * (math.cos(3 * phi) + 0.4 * math.sin(5 * phi))
        elif kind == "flap":
            q = S((f - 0.105 * w) / (1 - 0.105 * w))
            sq = math.sin(math.pi * q)
            sq2 = sq * sq
            L = -0.05 * ph * lift * sg * w
            V = ph * (w * (0.042 * math.sin(2 * math.pi * q) - 0.165 * (sq2 * sq2 * sq2)) + 0.028 * lift * u)
        if lean != 0:
            F += E * (h * lean / 100) * u
        F *= dr
        d = [-L, F, V] if swap else [F, L, V]
        want = [part["at"][i] + rnd(d[i]) for i in range(3)]
        got = [min(max(want[i], 0), size[i] - 1) for i in range(3)]
        if got != want:
            stats["clamped"] += 1
            for i in range(3):
                stats["padding"][i] = max(stats["padding"][i], abs(want[i] - got[i]))
        placed.append(tuple(got))
        cells[tuple(got)] = part["color"]
    after = len(cells)
    stats["collapsed"] = len(parts) - after
    for i, part in enumerate(parts):
        for link in part["neighbors"]:
            if link == 0:
                continue
            j = link - 1
            if list(placed[i]) == part["at"] and list(placed[j]) == parts[j]["at"]:
                continue
            walk(cells, placed[i], placed[j], part["color"])
    stats["bridged"] = len(cells) - after
    return cells, stats


def walk(cells, frm, to, color):
    cur = list(frm)
    while cur != list(to):
        first = None
        chosen = None
        for a in range(3):
            if cur[a] == to[a]:
                continue
            nxt = list(cur)
            nxt[a] += 1 if cur[a] < to[a] else -1
            if first is None:
                first = nxt
            if tuple(nxt) in cells:
                chosen = nxt
                break
        cur = chosen if chosen is not None else first
        if tuple(cur) not in cells:
            cells[tuple(cur)] = color


CLIPS = [
    {"kind": "idle", "power": 100, "phase": 0.5},
    {"kind": "walk", "power": 100, "phase": 0.25},
    {"kind": "walk", "power": 150, "phase": 0.75, "axis": "y", "reverse": True},
    {"kind": "run", "power": 120, "phase": 0.3},
    {"kind": "attack", "power": 180, "phase": 0.5, "lean": 20},
    {"kind": "guard", "power": 200, "phase": 0.4},
    {"kind": "knockback", "power": 200, "phase": 0.2},
    {"kind": "flicker", "power": 200, "phase": 0.6},
    {"kind": "flap", "power": 200, "phase": 0.45},
]


def main():
    out = []
    for model in (biped(), quadruped(), lantern(), dot()):
        r = rig(model)
        poses = []
        for clip in CLIPS:
            cells, stats = deform(model, r, clip, clip["phase"])
            poses.append({"clip": clip, "stats": stats,
                          "cells": [[p[0], p[1], p[2], c] for p, c in sorted(cells.items(), key=lambda i: (i[0][2], i[0][1], i[0][0]))]})
        out.append({"name": model["name"], "size": model["size"], "glow": GLOW,
                    "cells": [[p[0], p[1], p[2], c] for p, c in sorted(model["cells"].items(), key=lambda i: (i[0][2], i[0][1], i[0][0]))],
                    "height": r["height"], "headroom": r["headroom"], "parts": r["parts"], "poses": poses})
    print(json.dumps(out, separators=(",", ":")))


main()
