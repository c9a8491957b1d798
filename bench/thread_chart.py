#!/usr/bin/env python3
"""Draws the thread curve of a benchmark run as an SVG chart.

    bench/thread_chart.py RESULTS_JSON OUT_SVG

Reads the "t" database of results.json (tdb_bench's output: (a) loaded on N
threads at once, each with its own object and pinned to a CPU of its own)
and plots, for every contender, the median wall time of N loads at once
divided by that of one load, against N. A flat line at 1 is perfect scaling;
the goal line is drawn at 1.3. Uses nothing but the standard library.
"""
import json
import re
import sys

WIDTH, HEIGHT = 640, 400
LEFT, RIGHT, TOP, BOTTOM = 60, 150, 40, 50
COLOURS = {"ours": "#c0392b", "sax": "#2c3e50", "pugixml": "#27ae60"}
GOAL = 1.3


def curves(results):
    db = next((d for d in results["databases"] if d["key"] == "t"), None)
    if db is None:
        raise SystemExit("no thread curve (database t) in the results")
    times = {}
    for entry in db["entries"]:
        if entry.get("failed"):
            continue
        label = entry["label"]
        m = re.fullmatch(r"(\w+) x(\d+)", label)
        name, n = (m.group(1), int(m.group(2))) if m else (label, 1)
        times.setdefault(name, {})[n] = entry["median_s"]
    return {name: {n: t / points[1] for n, t in sorted(points.items())}
            for name, points in times.items() if 1 in points}


def svg(data, subtitle):
    counts = sorted({n for points in data.values() for n in points})
    top = max([GOAL] + [r for points in data.values() for r in points.values()])
    top = max(2.0, (int(top * 2) + 1) / 2)
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def x(n):
        return LEFT + plot_w * (n - 1) / max(1, counts[-1] - 1)

    def y(r):
        return TOP + plot_h * (1 - r / top)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
           f'font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{LEFT}" y="18" font-size="14">Wall time of N loads of (a) at once / one '
           'load, each thread with its own object, pinned</text>',
           f'<text x="{LEFT}" y="33" fill="#666">{subtitle}</text>']
    step = 0.5
    r = 0.0
    while r <= top + 1e-9:
        out.append(f'<line x1="{LEFT}" y1="{y(r):.1f}" x2="{LEFT + plot_w}" y2="{y(r):.1f}" '
                   'stroke="#ddd"/>')
        out.append(f'<text x="{LEFT - 8}" y="{y(r) + 4:.1f}" text-anchor="end">{r:.1f}</text>')
        r += step
    for n in counts:
        out.append(f'<text x="{x(n):.1f}" y="{TOP + plot_h + 18}" text-anchor="middle">{n}</text>')
    out.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 10}" text-anchor="middle">'
               'threads (N)</text>')
    out.append(f'<line x1="{LEFT}" y1="{y(GOAL):.1f}" x2="{LEFT + plot_w}" y2="{y(GOAL):.1f}" '
               'stroke="#c0392b" stroke-dasharray="6,4"/>')
    out.append(f'<text x="{LEFT + plot_w + 6}" y="{y(GOAL) + 4:.1f}" fill="#c0392b">goal at '
               f'N=8: {GOAL}</text>')
    for i, (name, points) in enumerate(sorted(data.items())):
        colour = COLOURS.get(name, "#8e44ad")
        path = " ".join(f"{x(n):.1f},{y(v):.1f}" for n, v in points.items())
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for n, v in points.items():
            out.append(f'<circle cx="{x(n):.1f}" cy="{y(v):.1f}" r="3" fill="{colour}">'
                       f'<title>{name} N={n}: {v:.2f}</title></circle>')
        ly = TOP + 30 + 18 * i
        out.append(f'<line x1="{LEFT + plot_w + 10}" y1="{ly}" x2="{LEFT + plot_w + 30}" '
                   f'y2="{ly}" stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{LEFT + plot_w + 36}" y="{ly + 4}">{name}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1]) as f:
        results = json.load(f)
    machine = results.get("machine", {})
    subtitle = (f'{results.get("date", "")}, {machine.get("cores_online", "?")} cores, '
                f'{machine.get("cpu", "")}; median of {results.get("runs", "?")} runs')
    with open(sys.argv[2], "w") as f:
        f.write(svg(curves(results), subtitle))


if __name__ == "__main__":
    main()
