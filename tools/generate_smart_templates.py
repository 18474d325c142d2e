#!/usr/bin/env python3
"""Writes toolkit/layout/smart_template_table.inc: the 45 ring templates of the smart
layout as Molfile V2000 texts, in search order.

Single rings are drawn as regular polygons (or, for 10, 14 and 18 carbons, as the outline
of a row of fused hexagons); polycycles and cages get a deterministic spring embedding.
Every drawing is scaled so that its median bond is 1.0.
"""
import math
import os
import statistics

import spring_embedding

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "toolkit", "layout", "smart_template_table.inc")


def ring_bonds(n):
    return [(i, (i + 1) % n, 1) for i in range(n)]


def polygon(n):
    r = 0.5 / math.sin(math.pi / n)
    return [(r * math.cos(2 * math.pi * i / n), r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def hexagon_row_outline(h):
    s = math.sqrt(3) / 2
    xs = [2 * s * i for i in range(h)]
    top = [(xs[0] - s, 0.5)]
    for x in xs:
        top += [(x, 1.0), (x + s, 0.5)]
    bottom = [(xs[-1] + s, -0.5)]
    for x in reversed(xs):
        bottom += [(x, -1.0), (x - s, -0.5)]
    return top + bottom


def crown(n, oxygens):
    elements = ["C"] * n
    for k in range(oxygens):
        elements[(k * n) // oxygens] = "O"
    return elements, ring_bonds(n), polygon(n)


def chords(n, extra, max_degree, spans):
    """A ring of n atoms with extra chords, chosen in a fixed order under a degree bound."""
    bonds = ring_bonds(n)
    degree = [2] * n
    present = {(min(a, b), max(a, b)) for a, b, _ in bonds}
    added = 0
    for span in spans:
        for start in range(n):
            if added == extra:
                return bonds
            a, b = start, (start + span) % n
            key = (min(a, b), max(a, b))
            if a == b or key in present or degree[a] >= max_degree or degree[b] >= max_degree:
                continue
            present.add(key)
            bonds.append((a, b, 1))
            degree[a] += 1
            degree[b] += 1
            added += 1
    if added != extra:
        raise SystemExit("cannot place %d chords on %d atoms" % (extra, n))
    return bonds


def spring(n, bonds, iterations=3000):
    pos = [list(p) for p in polygon(n)]
    pos = spring_embedding.relax(pos, bonds, iterations, 0.005, lambda d: 0.6 / (d * d) if d < 3 else 0.0)
    return [tuple(p) for p in pos]


def scaled(pos, bonds):
    lengths = [math.dist(pos[a], pos[b]) for a, b, _ in bonds]
    m = statistics.median(lengths)
    return [(x / m, y / m) for x, y in pos]


def polycycle(n, m, max_degree=4, spans=None, orders=None):
    spans = spans or [n // 2, n // 3, n // 4, 3, n // 2 + 1, 2, 4, 5, 6, 7]
    bonds = chords(n, m - n, max_degree, spans)
    if orders:
        bonds = [(a, b, orders.get(i, o)) for i, (a, b, o) in enumerate(bonds)]
    return ["C"] * n, bonds, scaled(spring(n, bonds), bonds)


def any_bonds(entry):
    elements, bonds, pos = entry
    return elements, [(a, b, 8) for a, b, _ in bonds], pos


def adamantane():
    # Four bridgeheads (0-3) and six bridges (4-9), each bridge joining two bridgeheads.
    pairs = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
    bonds = []
    for k, (a, b) in enumerate(pairs):
        bonds += [(a, 4 + k, 1), (4 + k, b, 1)]
    return ["C"] * 10, bonds, scaled(spring(10, bonds), bonds)


def cube():
    bonds = []
    for v in range(8):
        for bit in (1, 2, 4):
            w = v ^ bit
            if v < w:
                bonds.append((v, w, 8))
    inner = [(0.5 * math.cos(math.pi / 4 + k * math.pi / 2), 0.5 * math.sin(math.pi / 4 + k * math.pi / 2)) for k in range(4)]
    outer = [(1.5 * x, 1.5 * y) for x, y in inner]
    order = [0, 1, 3, 2]
    pos = [None] * 8
    for k, v in enumerate(order):
        pos[v] = inner[k]
        pos[v + 4] = outer[k]
    return ["C"] * 8, bonds, scaled(pos, bonds)


def norbornene():
    # bicyclo[2.2.1]hept-2-ene: bridgeheads 0 and 3.
    bonds = [(0, 1, 1), (1, 2, 2), (2, 3, 1), (3, 4, 1), (4, 5, 1), (5, 0, 1), (0, 6, 1), (6, 3, 1)]
    return ["C"] * 7, bonds, scaled(spring(7, bonds), bonds)


def bicyclo(a, b, c):
    # Bridgeheads 0 and 1, bridges of a, b and c atoms.
    n = 2 + a + b + c
    bonds = []
    nxt = 2
    for length in (a, b, c):
        prev = 0
        for _ in range(length):
            bonds.append((prev, nxt, 1))
            prev = nxt
            nxt += 1
        bonds.append((prev, 1, 1))
    return ["C"] * n, bonds, scaled(spring(n, bonds), bonds)


def twistane():
    bonds = [(0, 1, 1), (1, 2, 1), (2, 3, 1), (3, 4, 1), (4, 5, 1), (5, 0, 1), (0, 6, 1), (6, 7, 1), (7, 3, 1),
             (1, 8, 1), (8, 9, 1), (9, 4, 1)]
    return ["C"] * 10, bonds, scaled(spring(10, bonds), bonds)


def single_ring(n, with_data):
    if n in (10, 14, 18):
        pos = hexagon_row_outline((n - 2) // 4)
    else:
        pos = polygon(n)
    return ["C"] * n, ring_bonds(n), pos, with_data


def big_ring():
    elements, bonds, pos = ["C"] * 20, ring_bonds(20), polygon(20)
    bonds = [(a, b, 2 if i % 5 == 0 else 1) for i, (a, b, _) in enumerate(bonds)]
    return elements, bonds, pos


def templates():
    out = []

    def add(name, entry, data=False):
        out.append((name,) + tuple(entry[:3]) + (data,))

    crowns = [(12, 4), (13, 4), (14, 4), (15, 5), (16, 5), (17, 5), (18, 6), (20, 6), (21, 7), (24, 8), (27, 9), (30, 10)]
    for k, (n, o) in enumerate(crowns):
        add("%d-Crown-%d.mol" % (n, o), crown(n, o))
        if k == 0:
            add("1293.mol", norbornene())
    add("adamantane.mol", adamantane())
    add("aw00196.mol", bicyclo(3, 1, 1))
    add("big-ring-correct.mol", big_ring())
    add("big_semicube.mol", polycycle(10, 12, spans=[3, 5]))
    add("btb12419.mol", polycycle(12, 17))
    add("cd00846.mol", twistane())
    for k, (n, m) in enumerate([(49, 56), (56, 64), (42, 48), (80, 104), (70, 91), (100, 130), (50, 65)]):
        add("complexring%d.mol" % (k + 1), polycycle(n, m, spans=[5, 7, 9, 11, 4, 6, 8, 10, 13, 15, 17, 3]))
    add("cube.mol", cube())
    add("highvalence.mol", polycycle(7, 11, max_degree=6, spans=[2, 3]))
    add("krabe.mol", bicyclo(3, 2, 2))
    add("krabe2.mol", bicyclo(2, 2, 2))
    for n in (10, 11, 12, 13, 14, 15, 16, 18, 20, 21):
        e = single_ring(n, True)
        out.append(("Ring%d" % n,) + e[:3] + (True,))
    add("s13133.mol", polycycle(14, 17, spans=[4, 5], orders={0: 2, 7: 2}))
    add("sphere.mol", any_bonds(polycycle(60, 90, max_degree=3, spans=[30, 7, 11, 13, 17, 19, 23, 29, 31, 5, 9])))
    add("sphere2.mol", polycycle(80, 210, max_degree=8, spans=[3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 2, 4, 6, 8]))
    add("sphere_mod1.mol", any_bonds(polycycle(68, 100, spans=[7, 11, 13, 17, 19, 23, 29, 31, 5, 9])))
    add("superstar.mol", any_bonds(polycycle(70, 105, spans=[7, 11, 13, 17, 19, 23, 29, 31, 5, 9])))
    return out


def molfile(name, elements, bonds, pos, data):
    lines = [name, "  zolta-templates 2D", ""]
    lines.append("%3d%3d  0  0  0  0  0  0  0  0999 V2000" % (len(elements), len(bonds)))
    for (x, y), el in zip(pos, elements):
        lines.append("%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0" % (x, y, 0.0, el))
    for a, b, o in bonds:
        lines.append("%3d%3d%3d  0  0  0  0" % (a + 1, b + 1, o))
    lines.append("M  END")
    if data:
        lines += ["> <group>", "Rings", "", "> <prerender>", "", "", "> <atomid>", "", "", "> <bondid>", "", ""]
    return "\n".join(lines) + "\n"


def main():
    items = templates()
    assert len(items) == 45, len(items)
    with open(OUT, "w") as f:
        f.write("// Generated by tools/generate_smart_templates.py; do not edit.\n")
        for name, elements, bonds, pos, data in items:
            text = molfile(name, elements, bonds, pos, data)
            f.write("    ")
            for line in text.splitlines():
                f.write('"%s\\n"\n    ' % line.replace('"', '\\"'))
            f.write(",\n")


if __name__ == "__main__":
    main()
