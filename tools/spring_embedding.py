"""The deterministic spring embedding the layout table generators start their drawings
from: unit springs along the bonds, a pairwise repulsion between atoms not bonded, and a
step that shrinks linearly over the iterations. No randomness, so a table regenerates to
the same bytes.
"""
import math


def relax(pos, bonds, iterations, step_floor, repulsion):
    """Moves the points of pos (lists [x, y]) in place and returns them; repulsion(d) is
    the push between two atoms d apart that share no bond."""
    n = len(pos)
    adj = [set() for _ in range(n)]
    for a, b, _ in bonds:
        adj[a].add(b)
        adj[b].add(a)
    for it in range(iterations):
        step = 0.1 * (1.0 - it / iterations) + step_floor
        force = [[0.0, 0.0] for _ in range(n)]
        for i in range(n):
            for j in range(i + 1, n):
                dx = pos[i][0] - pos[j][0]
                dy = pos[i][1] - pos[j][1]
                d = math.hypot(dx, dy) or 1e-6
                if j in adj[i]:
                    f = (d - 1.0)
                    fx, fy = -f * dx / d, -f * dy / d
                else:
                    f = repulsion(d)
                    fx, fy = f * dx / d, f * dy / d
                force[i][0] += fx
                force[i][1] += fy
                force[j][0] -= fx
                force[j][1] -= fy
        for i in range(n):
            pos[i][0] += step * force[i][0]
            pos[i][1] += step * force[i][1]
    return pos
