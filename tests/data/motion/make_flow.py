#!/usr/bin/env python3
"""Writes contact_flow.json: the contact flow of a breath at a few ticks, written a second
time independently of the library to check it against. Run from this folder:

    python3 make_flow.py > contact_flow.json
"""
import json
import math

MEDIA = {
    "flame": (0.28, 0.083, 0.14, 0.12, 0.045),
    "water": (8, 0.014, 0.05, 0.28, 0.001),
    "frost": (1.65, 0.05, 0.1, 0.18, 0.035),
}
GOLDEN = 2.39996323
CORNERS = [0, 1, 24, 25, 576, 577, 600, 601]


def S(t):
    t = min(max(t, 0.0), 1.0)
    return t * t * (3 - 2 * t)


def buoyancy(f):
    return (1 / f[0] - 1) * 0.021


def stencil(p):
    g = [4 * p["X"] + 6, 4 * p["Y"] + 12, 4 * p["Z"] + 12]
    if not all(0 <= v < 23 for v in g):
        return None
    fl = [math.floor(v) for v in g]
    base = fl[0] + 24 * fl[1] + 576 * fl[2]
    fr = [g[i] - fl[i] for i in range(3)]
    out = []
    for c in range(8):
        bits = [c & 1, c & 2, c & 4]
        w = [fr[i] if bits[i] else 1 - fr[i] for i in range(3)]
        sg = [1.0 if bits[i] else -1.0 for i in range(3)]
        out.append((base + CORNERS[c], w, sg))
    return out


def exchange(parcels, f):
    grid = {}
    st = [stencil(p) for p in parcels]
    for p, s in zip(parcels, st):
        if s is None:
            continue
        for node, w, _ in s:
            wt = w[0] * w[1] * w[2]
            n = grid.setdefault(node, [0.0, 0.0, 0.0, 0.0])
            n[0] += wt * p["Mass"]
            n[1] += wt * p["Mass"] * p["VX"]
            n[2] += wt * p["Mass"] * p["VY"]
            n[3] += wt * p["Mass"] * p["VZ"]
    for p, s in zip(parcels, st):
        if s is None:
            continue
        v = (p["VX"], p["VY"], p["VZ"])
        for node, w, sg in s:
            m, x, y, z = grid[node]
            if not m > 1e-8:
                continue
            wt = w[0] * w[1] * w[2]
            P = 0.018 * max(0.0, m / f[0] - 1)
            p["VX"] += (x / m - v[0]) * wt * f[2] - P * sg[0] * w[1] * w[2]
            p["VY"] += (y / m - v[1]) * wt * f[2] - P * sg[1] * w[0] * w[2]
            p["VZ"] += (z / m - v[2]) * wt * f[2] - P * sg[2] * w[0] * w[1]


def deflect(vn, t1, t2, p1, p2, e):
    k = -0.59 * vn / math.sqrt(0.012 + p1 * p1 + p2 * p2)
    a = 0.94 * t1 + k * p1
    b = 0.94 * t2 + k * p2
    cap = 0.9 * (t1 * t1 + t2 * t2) + 0.52 * vn * vn
    have = a * a + b * b
    if have > cap:
        sc = math.sqrt(cap / have)
        a *= sc
        b *= sc
    return -e * vn, a, b


def advance(p, c, f):
    p["Life"] = p["Life"] * (1 - f[4])
    b = buoyancy(f)
    if b > 0:
        b = b * (0.08 + 0.92 * S(p["Age"] / 9))
    p["VY"] = p["VY"] + p["Life"] * b
    for k in ("VX", "VY", "VZ"):
        p[k] = p[k] * (1 - f[1])
    rest = 1.0
    if p["X"] >= 0 and p["VX"] < 0 and p["X"] + p["VX"] <= 0:
        t = -p["X"] / p["VX"]
        yc = p["Y"] + p["VY"] * t
        zc = p["Z"] + p["VZ"] * t
        if (yc - c["Center"]) ** 2 + zc * zc <= 1 and yc >= -c["Floor"]:
            p["Hit"] = True
            p["X"], p["Y"], p["Z"] = 0.0, yc, zc
            p["VX"], p["VY"], p["VZ"] = deflect(p["VX"], p["VY"], p["VZ"], yc, zc, f[3])
            rest = 1 - t
    p["X"] += p["VX"] * rest
    p["Y"] += p["VY"] * rest
    p["Z"] += p["VZ"] * rest
    impact = 0.0
    if p["Y"] < -c["Floor"]:
        p["Y"] = -c["Floor"]
        if p["VY"] < 0:
            impact = -p["VY"]
            p["VY"], p["VX"], p["VZ"] = deflect(p["VY"], p["VX"], p["VZ"], 0.28 * p["X"], p["Z"], 0.5 * f[3])
    p["Age"] += 1
    return impact


def ember(p, m, i, floor):
    p = dict(p)
    beta = p["ID"] * GOLDEN
    p["VX"] += 0.73 * i * math.cos(beta)
    p["VZ"] += 0.73 * i * math.sin(beta)
    p["VY"] = i * (0.42 + 0.28 * abs(math.sin(beta)))
    p["Age"] = m
    p["Life"] = p["Life"] * (1 - m / 18)
    for _ in range(m):
        p["VX"] = 0.964 * p["VX"]
        p["VZ"] = 0.964 * p["VZ"]
        p["VY"] = 0.964 * p["VY"] - 0.012
        p["X"] += p["VX"]
        p["Z"] += p["VZ"]
        p["Y"] += p["VY"]
        if p["Y"] < -floor:
            p["Y"] = -floor
            p["VY"] = -0.32 * p["VY"]
    return p


def solve(c):
    f = MEDIA[c["medium"]]
    parcels, embers = [], []
    fade = max(int(c["Span"] / 3), 1)
    for s in range(max(c["Tick"] - 59, 0), c["Tick"] + 1):
        G = S((c["Span"] - s) / fade)
        if G > 0.05:
            for k in range(16):
                n = 16 * s + k
                a = n * GOLDEN
                r = c["Radius"] * math.sqrt((k + 0.5) * 0.0625)
                speed = c["Speed"] * math.sqrt(G) * (0.95 + 0.12 * math.sin(0.41 * n) + 0.14 * math.cos(0.46 * s))
                q = speed / math.hypot(1, c["Slope"])
                y = r * math.cos(a)
                z = r * math.sin(a)
                parcels.append({"ID": n, "X": 0.48 * q, "Y": y, "Z": z, "VX": -q, "VY": q * (c["Slope"] + 0.15 * y),
                                "VZ": 0.15 * q * z, "Mass": c["Strength"] * f[0] * G, "Life": 1.0, "Age": 0,
                                "Hit": False})
        exchange(parcels, f)
        kept = []
        for p in parcels:
            i = advance(p, c, f)
            if f[0] < 1 and i > 0.06 and p["ID"] % 4 == 0 and c["Tick"] - s < 18:
                embers.append(ember(p, c["Tick"] - s, i, c["Floor"]))
            if p["Age"] <= 30:
                kept.append(p)
        parcels = kept
    return parcels, embers


CASES = [
    {"medium": "frost", "Tick": 3, "Span": 40, "Speed": 0.45, "Radius": 0.35, "Floor": 1.2, "Slope": -0.1,
     "Strength": 1, "Center": 0},
    {"medium": "flame", "Tick": 40, "Span": 48, "Speed": 0.8, "Radius": 0.6, "Floor": 0.4, "Slope": -0.6,
     "Strength": 1.5, "Center": 0.5},
    {"medium": "water", "Tick": 75, "Span": 60, "Speed": 0.6, "Radius": 0.5, "Floor": 0.9, "Slope": 0.2,
     "Strength": 0.7, "Center": -0.2},
]


def main():
    out = []
    for c in CASES:
        parcels, embers = solve(c)
        out.append({"input": c, "parcels": parcels, "embers": embers})
    print(json.dumps(out, separators=(",", ":")))


main()
