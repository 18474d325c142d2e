#!/usr/bin/env python3
"""Generates toolkit/layout/layout_pattern_table.cpp, the compiled-in ring pattern library.

Every drawing is authored here from its graph: cages are Schlegel diagrams (a central
projection of the polyhedron from just outside one face), necklaces of rings are built
from regular polygons around a circle and then polished, the generalized Petersen cage sits on a pentagon,
and the small polycycles are drawn by stress majorization on graph distances (or from
barycentric drawings where that keeps them free of crossings) followed by a polish towards
unit bonds and room between atoms that are not bonded. Every drawing is
scaled so that its (lower) median bond length is 1.0. The outline is the convex hull of
the drawing, listed through the atoms that lie on it; where the required number of
outline points differs, atoms inside hull edges are dropped, hull edges are split at
their middle, or two neighbouring corners are replaced by the meeting point of the hull
edges beside them. "cube.mol" is kept exactly as the library gives it.

Standard library only; the output is the same on every run.

    python3 tools/generate_ring_patterns.py > toolkit/layout/layout_pattern_table.cpp
"""
import math
import sys

import spring_embedding

ANY = 8
FISHEYE = 0.5
SCHLEGEL_EYE = 1.1


def median_scale(pos, bonds):
    # The lower median, which is exactly 1.0 in the cube drawing the library is given.
    lengths = sorted(math.dist(pos[a], pos[b]) for a, b, _ in bonds)
    med = lengths[(len(lengths) - 1) // 2]
    return [(x / med, y / med) for x, y in pos]


def shift_to_origin(pos):
    mx = min(p[0] for p in pos)
    my = min(p[1] for p in pos)
    return [(x - mx, y - my) for x, y in pos]


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def hull(points):
    pts = sorted(set(points))
    if len(pts) <= 2:
        return pts
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 1e-9:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 1e-9:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def on_segment(p, a, b, eps=1e-6):
    if abs(cross(a, b, p)) > eps * max(1.0, math.dist(a, b)):
        return False
    return min(a[0], b[0]) - eps <= p[0] <= max(a[0], b[0]) + eps and \
        min(a[1], b[1]) - eps <= p[1] <= max(a[1], b[1]) + eps


def line_cross(a, b, c, d):
    # Intersection of the lines a-b and c-d, or None when they are parallel.
    den = (a[0] - b[0]) * (c[1] - d[1]) - (a[1] - b[1]) * (c[0] - d[0])
    if abs(den) < 1e-12:
        return None
    t = ((a[0] - c[0]) * (c[1] - d[1]) - (a[1] - c[1]) * (c[0] - d[0])) / den
    return (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))


def merge_corners(corners):
    # One corner fewer: two neighbouring corners are replaced by the meeting point of the
    # hull edges on either side, choosing the pair that adds the least area. The polygon
    # still encloses every atom.
    n = len(corners)
    best, best_area, best_point = None, None, None
    for i in range(n):
        a, b, c, d = corners[i - 1], corners[i], corners[(i + 1) % n], corners[(i + 2) % n]
        x = line_cross(a, b, c, d)
        if x is None or math.dist(b, x) > 1e3:
            continue
        # The meeting point must lie beyond b on a->b and before c on c->d.
        if (x[0] - b[0]) * (b[0] - a[0]) + (x[1] - b[1]) * (b[1] - a[1]) < 0:
            continue
        if (x[0] - c[0]) * (d[0] - c[0]) + (x[1] - c[1]) * (d[1] - c[1]) > 0:
            continue
        area = abs(cross(b, x, c)) / 2
        if best_area is None or area < best_area - 1e-12:
            best, best_area, best_point = i, area, x
    if best is None:
        raise SystemExit("cannot merge hull corners")
    result = list(corners)
    result[best] = best_point
    del result[(best + 1) % n]
    return result


def outline(pos, count):
    corners = hull(pos)
    while len(corners) > count:
        corners = merge_corners(corners)
    # Boundary points in order: each hull edge with the atoms lying on it.
    ring = []
    for i, a in enumerate(corners):
        b = corners[(i + 1) % len(corners)]
        inner = [p for p in set(pos) if p != a and p != b and on_segment(p, a, b)]
        inner.sort(key=lambda p: math.dist(a, p))
        ring.append((a, True))
        ring.extend((p, False) for p in inner)
    while len(ring) > count:
        # Drop the non-corner point that splits the longest run least evenly: the last one.
        for i in range(len(ring) - 1, -1, -1):
            if not ring[i][1]:
                del ring[i]
                break
    while len(ring) < count:
        best, best_len = 0, -1.0
        for i in range(len(ring)):
            d = math.dist(ring[i][0], ring[(i + 1) % len(ring)][0])
            if d > best_len + 1e-9:
                best, best_len = i, d
        a, b = ring[best][0], ring[(best + 1) % len(ring)][0]
        ring.insert(best + 1, (((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), False))
    return [p for p, _ in ring]


def spring(n, bonds, iterations=4000):
    # Deterministic start on a circle in atom order, then unit springs and 1/d repulsion.
    pos = [[math.cos(2 * math.pi * i / n) * n / 6.0, math.sin(2 * math.pi * i / n) * n / 6.0] for i in range(n)]
    pos = spring_embedding.relax(pos, bonds, iterations, 0.002, lambda d: 0.35 / (d * d))
    return [(x, y) for x, y in pos]


def adjacency(n, bonds):
    adj = [set() for _ in range(n)]
    for a, b, _ in bonds:
        adj[a].add(b)
        adj[b].add(a)
    return adj


def graph_distances(n, adj):
    dist = []
    for s in range(n):
        d = [-1] * n
        d[s] = 0
        queue = [s]
        for v in queue:
            for w in sorted(adj[v]):
                if d[w] < 0:
                    d[w] = d[v] + 1
                    queue.append(w)
        dist.append(d)
    return dist


def smacof(pos, dist, iterations=300):
    n = len(pos)
    pos = [list(p) for p in pos]
    w = [[0.0 if i == j else dist[i][j] ** -2.0 for j in range(n)] for i in range(n)]
    for _ in range(iterations):
        new = []
        for i in range(n):
            sx = sy = sw = 0.0
            for j in range(n):
                if i == j:
                    continue
                dx, dy = pos[i][0] - pos[j][0], pos[i][1] - pos[j][1]
                d = math.hypot(dx, dy) or 1e-9
                sx += w[i][j] * (pos[j][0] + dist[i][j] * dx / d)
                sy += w[i][j] * (pos[j][1] + dist[i][j] * dy / d)
                sw += w[i][j]
            new.append([sx / sw, sy / sw])
        pos = new
    return pos


def segments_cross(p, q, r, s):
    def orient(a, b, c):
        v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return 0 if abs(v) < 1e-12 else (1 if v > 0 else -1)
    return orient(p, q, r) * orient(p, q, s) < 0 and orient(r, s, p) * orient(r, s, q) < 0


def crossings(pos, bonds):
    count = 0
    for i in range(len(bonds)):
        a, b = bonds[i][0], bonds[i][1]
        for j in range(i + 1, len(bonds)):
            c, d = bonds[j][0], bonds[j][1]
            if len({a, b, c, d}) == 4 and segments_cross(pos[a], pos[b], pos[c], pos[d]):
                count += 1
    return count


def polish(pos, bonds, adj, iterations=3000, clearance=0.9):
    # Unit bonds first, then elbow room for atoms that are not bonded: gradient steps that
    # are refused when they would make two bonds cross.
    n = len(pos)
    pos = [list(p) for p in pos]
    pairs = [(i, j) for i in range(n) for j in range(i + 1, n) if j not in adj[i]]
    base = crossings(pos, bonds)
    step = 0.05
    for it in range(iterations):
        g = [[0.0, 0.0] for _ in range(n)]
        for a, b, _ in bonds:
            dx, dy = pos[a][0] - pos[b][0], pos[a][1] - pos[b][1]
            d = math.hypot(dx, dy) or 1e-9
            f = 4.0 * (d - 1.0) / d
            g[a][0] += f * dx; g[a][1] += f * dy
            g[b][0] -= f * dx; g[b][1] -= f * dy
        for i, j in pairs:
            dx, dy = pos[i][0] - pos[j][0], pos[i][1] - pos[j][1]
            d = math.hypot(dx, dy) or 1e-9
            if d < clearance:
                f = (d - clearance) / d
                g[i][0] += f * dx; g[i][1] += f * dy
                g[j][0] -= f * dx; g[j][1] -= f * dy
        trial = [[pos[i][0] - step * g[i][0], pos[i][1] - step * g[i][1]] for i in range(n)]
        if crossings(trial, bonds) <= base:
            pos = trial
            step = min(step * 1.2, 0.1)
        else:
            step *= 0.5
            if step < 1e-7:
                break
    return pos



def quality(pos, bonds, adj):
    n = len(pos)
    lengths = [math.dist(pos[a], pos[b]) for a, b, _ in bonds]
    near = min((math.dist(pos[i], pos[j]) for i in range(n) for j in range(i + 1, n) if j not in adj[i]), default=9)
    return crossings(pos, bonds), max(abs(x - 1) for x in lengths), near

def cycles(n, adj, limit=400):
    found, result = set(), []

    def walk(path, on):
        if len(result) >= limit:
            return
        for w in sorted(adj[path[-1]]):
            if w == path[0] and len(path) >= 3:
                key = frozenset(path)
                if key not in found:
                    found.add(key)
                    result.append(list(path))
            elif w > path[0] and w not in on:
                on.add(w)
                walk(path + [w], on)
                on.discard(w)

    for s in range(n):
        walk([s], {s})
    return result


def tutte(n, adj, ring):
    # Barycentric drawing with the ring on a regular polygon: planar where the graph allows.
    radius = len(ring) / (2 * math.pi)
    pos = [[0.0, 0.0] for _ in range(n)]
    for k, v in enumerate(ring):
        pos[v] = [radius * math.cos(2 * math.pi * k / len(ring)), radius * math.sin(2 * math.pi * k / len(ring))]
    fixed = set(ring)
    for _ in range(600):
        for v in range(n):
            if v not in fixed:
                pos[v] = [sum(pos[w][0] for w in adj[v]) / len(adj[v]), sum(pos[w][1] for w in adj[v]) / len(adj[v])]
    return pos


def random_start(n, seed):
    # A fixed linear congruential sequence, so that every run draws the same starts.
    pts = []
    for _ in range(n):
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        x = seed / (1 << 31)
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        pts.append((x * n / 3, seed / (1 << 31) * n / 3))
    return pts, seed


def rescaled(pos, bonds):
    med = sorted(math.dist(pos[a], pos[b]) for a, b, _ in bonds)[(len(bonds) - 1) // 2]
    return [(x / med, y / med) for x, y in pos]


def embed(n, bonds):
    # Two families of candidates. Planar ones start from barycentric drawings on each cycle
    # as the outer ring and are polished without ever adding a crossing; free ones start from
    # the spring drawing and fixed random points, are placed by stress majorization on graph
    # distances and then polished. A planar drawing wins when its bonds stay within 5% of
    # the median and no two atoms come closer than 0.5; otherwise the most even bonds win,
    # fewer crossings breaking ties (an adamantane flattened without crossings needs bonds
    # from 0.6 to 1.4, which looks worse than the usual drawing as seen in depth).
    adj = adjacency(n, bonds)
    dist = graph_distances(n, adj)
    candidates = []
    for ring in sorted(cycles(n, adj), key=lambda c: (-len(c), c)):
        start = tutte(n, adj, ring)
        # Subdivided edges can leave two atoms on one point: a small fixed nudge separates them.
        start = [[x + 0.01 * math.cos(2.3 * v), y + 0.01 * math.sin(2.3 * v)] for v, (x, y) in enumerate(start)]
        if crossings(start, bonds) == 0:
            candidates.append(rescaled(polish(start, bonds, adj), bonds))
    starts = [spring(n, bonds, 1500)]
    seed = 12345
    for _ in range(12):
        start, seed = random_start(n, seed)
        starts.append(start)
    for start in starts:
        candidates.append(rescaled(polish(smacof(start, dist), bonds, adj), bonds))
    best, best_key = None, None
    for pos in candidates:
        c, dev, near = quality(pos, bonds, adj)
        good = dev <= 0.05 and near >= 0.5
        key = (not good, c, round(dev, 3), -round(near, 3)) if good else (True, round(dev, 2), c, -round(near, 3))
        if best_key is None or key < best_key:
            best, best_key = pos, key
    return best


# ---- cages
def icosahedron():
    phi = (1 + 5 ** 0.5) / 2
    v = []
    for s1 in (-1, 1):
        for s2 in (-1, 1):
            v += [(0, s1, s2 * phi), (s1, s2 * phi, 0), (s2 * phi, 0, s1)]
    edges = [(i, j) for i in range(12) for j in range(i + 1, 12)
             if abs(math.dist(v[i], v[j]) - 2.0) < 1e-9]
    return v, edges


def truncated_icosahedron():
    v, edges = icosahedron()
    pts = []
    for i, j in edges:
        a, b = v[i], v[j]
        pts.append(tuple(a[k] + (b[k] - a[k]) / 3 for k in range(3)))
        pts.append(tuple(a[k] + 2 * (b[k] - a[k]) / 3 for k in range(3)))
    side = min(math.dist(pts[i], pts[j]) for i in range(len(pts)) for j in range(i + 1, len(pts)))
    bonds = [(i, j) for i in range(60) for j in range(i + 1, 60) if abs(math.dist(pts[i], pts[j]) - side) < 1e-6]
    return pts, bonds


def faces_of(pts, bonds, size):
    adj = {i: set() for i in range(len(pts))}
    for a, b in bonds:
        adj[a].add(b)
        adj[b].add(a)
    found = set()
    result = []

    def walk(path):
        if len(path) == size:
            if path[0] in adj[path[-1]]:
                key = frozenset(path)
                if key not in found:
                    found.add(key)
                    result.append(list(path))
            return
        for w in sorted(adj[path[-1]]):
            if w not in path and w > path[0]:
                walk(path + [w])

    for s in range(len(pts)):
        walk([s])
    # Keep only true faces: their points are coplanar.
    faces = []
    for f in result:
        c = [sum(pts[i][k] for i in f) / size for k in range(3)]
        r = [math.dist(pts[i], c) for i in f]
        if max(r) - min(r) < 1e-6:
            faces.append(f)
    return faces


def normalize3(p, radius):
    d = math.sqrt(sum(x * x for x in p))
    return tuple(x * radius / d for x in p)


def schlegel(pts, face):
    # Rotate so that the face centre lies on +z, then project from just above it.
    c = [sum(pts[i][k] for i in face) / len(face) for k in range(3)]
    z = normalize3(c, 1.0)
    helper = (1.0, 0.0, 0.0) if abs(z[0]) < 0.9 else (0.0, 1.0, 0.0)
    x = (helper[1] * z[2] - helper[2] * z[1], helper[2] * z[0] - helper[0] * z[2], helper[0] * z[1] - helper[1] * z[0])
    x = normalize3(x, 1.0)
    y = (z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0])
    # The eye just outside the face plane sees every other face through this one.
    eye = math.sqrt(sum(t * t for t in c)) * SCHLEGEL_EYE
    out = []
    for p in pts:
        px = sum(p[k] * x[k] for k in range(3))
        py = sum(p[k] * y[k] for k in range(3))
        pz = sum(p[k] * z[k] for k in range(3))
        f = eye / (eye - pz)
        out.append((px * f, py * f))
    # A central projection shrinks the far faces to dots; a radial power map (directions kept,
    # distances from the centre compressed) evens the bond lengths out.
    return [(x * math.hypot(x, y) ** (FISHEYE - 1), y * math.hypot(x, y) ** (FISHEYE - 1)) if (x or y) else (x, y)
            for x, y in out]


def sphere():
    pts, bonds = truncated_icosahedron()
    hexagon = faces_of(pts, bonds, 6)[0]
    return pts, [(a, b, ANY) for a, b in bonds], hexagon


def sphere2():
    pts, bonds = truncated_icosahedron()
    radius = math.sqrt(sum(t * t for t in pts[0]))
    hexagons = faces_of(pts, bonds, 6)
    pts = list(pts)
    all_bonds = [(a, b, 1) for a, b in bonds]
    for f in hexagons:
        c = normalize3([sum(pts[i][k] for i in f) / 6 for k in range(3)], radius)
        pts.append(c)
        for i in f:
            all_bonds.append((i, len(pts) - 1, 1))
    pentagon = faces_of(pts[:60], bonds, 5)[0]
    return pts, all_bonds, pentagon


def sphere_mod1():
    pts, bonds = truncated_icosahedron()
    radius = math.sqrt(sum(t * t for t in pts[0]))
    hexagons = faces_of(pts, bonds, 6)
    pts = list(pts)
    bond_set = [tuple(b) for b in bonds]
    used = set()
    # Two hexagons far apart each get a vertex of degree 4 joined to the ends of two
    # opposite sides, which it replaces.
    chosen = [hexagons[0]]
    far = max(hexagons[1:], key=lambda f: math.dist(pts[f[0]], pts[hexagons[0][0]]))
    chosen.append(far)
    for f in chosen:
        ring = f
        s1 = (ring[0], ring[1])
        s2 = (ring[3], ring[4])
        c = normalize3([sum(pts[i][k] for i in f) / 6 for k in range(3)], radius)
        pts.append(c)
        x = len(pts) - 1
        for a, b in (s1, s2):
            bond_set = [e for e in bond_set if set(e) != {a, b}]
            bond_set += [(a, x), (b, x)]
            used.update((a, b))
    # Six bonds away from those faces get a vertex of degree 2 in their middle.
    subdivided = 0
    result = []
    for a, b in bond_set:
        if subdivided < 6 and a < 60 and b < 60 and a not in used and b not in used:
            m = normalize3([(pts[a][k] + pts[b][k]) / 2 for k in range(3)], radius)
            pts.append(m)
            w = len(pts) - 1
            result += [(a, w), (w, b)]
            used.update((a, b))
            subdivided += 1
        else:
            result.append((a, b))
    pentagon = faces_of(pts[:60], bonds, 5)[0]
    return pts, [(a, b, ANY) for a, b in result], pentagon


def superstar():
    # Generalized Petersen graph GP(35, 3): the outer 35-ring runs along a pentagon with
    # an atom at every corner, the inner atoms form a star polygon.
    n, k = 35, 3
    pos = []
    corners = [(math.cos(math.pi / 2 + 2 * math.pi * c / 5), math.sin(math.pi / 2 + 2 * math.pi * c / 5)) for c in range(5)]
    per = n // 5
    for i in range(n):
        c, t = divmod(i, per)
        a, b = corners[c], corners[(c + 1) % 5]
        pos.append((a[0] + (b[0] - a[0]) * t / per, a[1] + (b[1] - a[1]) * t / per))
    for i in range(n):
        ang = math.pi / 2 + 2 * math.pi * i / n
        pos.append((0.55 * math.cos(ang), 0.55 * math.sin(ang)))
    bonds = [(i, (i + 1) % n, ANY) for i in range(n)]
    bonds += [(i, n + i, ANY) for i in range(n)]
    bonds += [(n + i, n + (i + k) % n, ANY) for i in range(n)]
    return pos, bonds


# ---- necklaces
def solve_radius(link_of_radius):
    lo, hi = 0.01, 1000.0
    for _ in range(200):
        mid = (lo + hi) / 2
        if link_of_radius(mid) < 1.0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


def heptagon_necklace(k):
    r = 1 / (2 * math.sin(math.pi / 7))
    step = 2 * math.pi / 7

    def unit(big, i):
        theta = 2 * math.pi * i / k
        cx, cy = big * math.cos(theta), big * math.sin(theta)
        base = theta + math.pi - 1.5 * step
        return [(cx + r * math.cos(base + j * step), cy + r * math.sin(base + j * step)) for j in range(7)]

    def link(big):
        return math.dist(unit(big, 0)[0], unit(big, 1)[3])

    big = solve_radius(link)
    pos, bonds = [], []
    for i in range(k):
        pos += unit(big, i)
        bonds += [(7 * i + j, 7 * i + (j + 1) % 7, 1) for j in range(7)]
    for i in range(k):
        bonds.append((7 * i, 7 * ((i + 1) % k) + 3, 1))
    return pos, bonds


def bar_necklace(k):
    # Units of a square, a hexagon and a square fused in a line along the circle; the
    # outer atoms of the end squares are joined to the neighbouring units.
    def unit(big, i):
        theta = 2 * math.pi * i / k
        t = theta + math.pi / 2
        cx, cy = big * math.cos(theta), big * math.sin(theta)
        tx, ty = math.cos(t), math.sin(t)
        hexagon = [(cx + math.cos(t + math.pi / 6 + m * math.pi / 3),
                    cy + math.sin(t + math.pi / 6 + m * math.pi / 3)) for m in range(6)]
        atoms = list(hexagon)
        atoms += [(hexagon[0][0] + tx, hexagon[0][1] + ty), (hexagon[5][0] + tx, hexagon[5][1] + ty)]
        atoms += [(hexagon[2][0] - tx, hexagon[2][1] - ty), (hexagon[3][0] - tx, hexagon[3][1] - ty)]
        return atoms

    def link(big):
        return math.dist(unit(big, 0)[7], unit(big, 1)[9])

    big = solve_radius(link)
    pos, bonds = [], []
    for i in range(k):
        o = 10 * i
        pos += unit(big, i)
        bonds += [(o + m, o + (m + 1) % 6, 1) for m in range(6)]
        bonds += [(o + 0, o + 6, 1), (o + 6, o + 7, 1), (o + 7, o + 5, 1)]
        bonds += [(o + 2, o + 8, 1), (o + 8, o + 9, 1), (o + 9, o + 3, 1)]
    for i in range(k):
        bonds.append((10 * i + 7, 10 * ((i + 1) % k) + 9, 1))
    return pos, bonds


# ---- small polycycles (bonds as the library lists them)
SMALL = {
    "1293.mol": (7, [(0, 1, 1), (0, 2, 1), (0, 3, 1), (4, 1, 1), (3, 5, 2), (4, 6, 1), (4, 2, 1), (5, 6, 1)]),
    "aw00196.mol": (7, [(1, 0, 1), (2, 1, 1), (3, 0, 1), (4, 3, 1), (5, 1, 1), (6, 4, 1), (4, 2, 1), (6, 5, 1)]),
    "big_semicube.mol": (10, [(0, 1, 1), (0, 2, 1), (0, 3, 1), (1, 4, 1), (2, 5, 1), (3, 6, 1), (4, 7, 1), (4, 8, 1),
                              (5, 7, 1), (5, 9, 1), (6, 8, 1), (6, 9, 1)]),
    "btb12419.mol": (12, [(1, 0, 1), (2, 0, 1), (3, 1, 1), (4, 2, 1), (5, 2, 1), (6, 1, 1), (7, 6, 1), (8, 5, 1),
                          (9, 3, 1), (10, 4, 1), (11, 10, 1), (4, 3, 1), (5, 6, 1), (10, 8, 1), (8, 7, 1), (9, 7, 1),
                          (11, 9, 1)]),
    "cd00846.mol": (10, [(1, 6, 1), (2, 4, 1), (3, 5, 1), (4, 0, 1), (5, 0, 1), (6, 0, 1), (7, 1, 1), (8, 1, 1),
                         (9, 3, 1), (8, 3, 1), (7, 2, 1), (9, 2, 1)]),
    "highvalence.mol": (7, [(1, 2, 1), (2, 3, 1), (3, 4, 1), (4, 0, 1), (4, 5, 1), (5, 1, 1), (6, 5, 1), (6, 0, 1),
                            (6, 1, 1), (6, 2, 1), (6, 3, 1)]),
    "krabe.mol": (9, [(0, 1, 1), (1, 2, 1), (2, 3, 1), (3, 4, 1), (4, 5, 1), (5, 6, 1), (6, 7, 1), (0, 7, 1),
                      (7, 8, 1), (3, 8, 1)]),
    "krabe2.mol": (8, [(0, 1, 1), (1, 2, 1), (2, 3, 1), (3, 4, 1), (0, 4, 1), (4, 5, 1), (5, 6, 1), (6, 7, 1),
                       (2, 7, 1)]),
    "s13133.mol": (14, [(1, 4, 1), (2, 0, 1), (3, 0, 1), (4, 9, 1), (5, 7, 1), (6, 11, 1), (7, 11, 1), (8, 3, 1),
                        (9, 12, 1), (10, 2, 1), (11, 8, 1), (12, 10, 1), (13, 12, 1), (10, 8, 1), (13, 6, 2),
                        (9, 7, 1), (1, 5, 1)]),
}

CUBE = {
    "atoms": [(0.0, 0.0), (0.852477, 0.721579), (1.09959, 0.0), (0.016401, 1.122395), (1.845693, 0.721579),
              (0.836154, 1.695113), (1.09959, 1.083189), (1.81289, 1.660748)],
    "bonds": [(0, 1), (0, 2), (0, 3), (1, 4), (1, 5), (2, 4), (2, 6), (3, 5), (3, 6), (4, 7), (5, 7), (6, 7)],
    "outline": [(0.0, 0.0), (0.016401, 1.122395), (0.836154, 1.695113), (1.81289, 1.660748), (1.845693, 0.721579),
                (1.09959, 0.0)],
}

OUTLINES = {
    "sphere2.mol": 22, "superstar.mol": 5, "sphere_mod1.mol": 28, "sphere.mol": 20, "complexring6.mol": 40,
    "complexring4.mol": 32, "complexring5.mol": 28, "complexring7.mol": 20, "complexring2.mol": 40,
    "complexring1.mol": 35, "complexring3.mol": 30, "highvalence.mol": 6, "btb12419.mol": 10, "cube.mol": 6,
    "s13133.mol": 12, "big_semicube.mol": 6, "cd00846.mol": 8, "krabe.mol": 10, "krabe2.mol": 9, "1293.mol": 8,
    "aw00196.mol": 8,
}


def build_all():
    patterns = {}
    pts, bonds, face = sphere()
    patterns["sphere.mol"] = (schlegel(pts, face), bonds)
    pts, bonds, face = sphere2()
    patterns["sphere2.mol"] = (schlegel(pts, face), bonds)
    pts, bonds, face = sphere_mod1()
    patterns["sphere_mod1.mol"] = (schlegel(pts, face), bonds)
    patterns["superstar.mol"] = superstar()
    for name, k in (("complexring1.mol", 7), ("complexring2.mol", 8), ("complexring3.mol", 6)):
        patterns[name] = heptagon_necklace(k)
    for name, k in (("complexring4.mol", 8), ("complexring5.mol", 7), ("complexring6.mol", 10),
                    ("complexring7.mol", 5)):
        patterns[name] = bar_necklace(k)
    for name in sorted(patterns):
        if name.startswith("complexring"):
            # Regular polygons leave neighbouring units' outer atoms almost on top of each
            # other; the polish moves them apart without adding a crossing.
            pos, bonds = patterns[name]
            patterns[name] = (polish(pos, bonds, adjacency(len(pos), bonds), iterations=300), bonds)
    for name, (n, bonds) in SMALL.items():
        patterns[name] = (embed(n, bonds), bonds)

    result = {}
    for name, (pos, bonds) in patterns.items():
        pos = shift_to_origin(median_scale(pos, bonds))
        line = [(round(x, 6), round(y, 6)) for x, y in outline(pos, OUTLINES[name])]
        lengths = sorted(math.dist(pos[a], pos[b]) for a, b, _ in bonds)
        c, _, near = quality(pos, bonds, adjacency(len(pos), bonds))
        sys.stderr.write("%-18s bonds %.3f .. %.3f, %d crossings, closest non-bonded %.3f\n"
                         % (name, lengths[0], lengths[-1], c, near))
        pos = [(round(x, 6), round(y, 6)) for x, y in pos]
        result[name] = (pos, bonds, line)
    result["cube.mol"] = (CUBE["atoms"], [(a, b, ANY) for a, b in CUBE["bonds"]], CUBE["outline"])
    return result


def fmt(v):
    text = ("%.6f" % v).rstrip("0")
    if text.endswith("."):
        text += "0"
    return "0.0" if text == "-0.0" else text


def emit(result, out):
    out.write("// Generated by tools/generate_ring_patterns.py; do not edit by hand.\n")
    out.write("// The ring pattern library's drawings: atom rows, then bond rows, then outline rows.\n")
    out.write('#include "layout/layout_pattern_table.h"\n\n')
    out.write("using namespace velmor;\n\nnamespace\n{\n")
    names = sorted(result)
    total = 0
    for idx, name in enumerate(names):
        pos, bonds, line = result[name]
        out.write("    // %s: %d atoms, %d bonds, %d outline points\n" % (name, len(pos), len(bonds), len(line)))
        out.write("    const LayoutPatternRow PATTERN_%d[] = {\n" % idx)
        for i, (x, y) in enumerate(pos):
            out.write("        {0, %d, -1, -1, %sf, %sf},\n" % (i, fmt(x), fmt(y)))
        for a, b, t in bonds:
            out.write("        {1, %d, %d, %d, -1.0f, -1.0f},\n" % (t, a, b))
        for i, (x, y) in enumerate(line):
            out.write("        {2, %d, -1, -1, %sf, %sf},\n" % (i, fmt(x), fmt(y)))
        out.write("    };\n\n")
        total += len(pos) + len(bonds) + len(line)
    out.write("    const LayoutPatternSource SOURCES[] = {\n")
    for idx, name in enumerate(names):
        out.write('        {"%s", PATTERN_%d, static_cast<int>(sizeof(PATTERN_%d) / sizeof(PATTERN_%d[0]))},\n'
                  % (name, idx, idx, idx))
    out.write("    };\n}\n\n")
    out.write("const LayoutPatternSource* LayoutPatternTable::patterns()\n{\n    return SOURCES;\n}\n\n")
    out.write("int LayoutPatternTable::patternCount()\n{\n")
    out.write("    return static_cast<int>(sizeof(SOURCES) / sizeof(SOURCES[0]));\n}\n")
    return total


def main():
    result = build_all()
    total = emit(result, sys.stdout)
    sys.stderr.write("%d patterns, %d rows\n" % (len(result), total))


if __name__ == "__main__":
    main()
