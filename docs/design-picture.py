#!/usr/bin/python3
"""Draws docs/design.png, the layers of Tobrin and what each holds.

    /usr/bin/python3 docs/design-picture.py   # Debian's python3-matplotlib
"""
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.patches import FancyBboxPatch

LAYERS = [  # (title, colour, boxes: (label, detail))
    ("hosts and tools", "#f3e0c7", [
        ("tobrin-sim", "scenarios, CSV, plots,\nFlightGear, Tacview"),
        ("your C++ host", "find_package(Tobrin)\nor pkg-config"),
        ("your C host", "tobrin_c.h"),
        ("Python", "import tobrin\nnumpy fleets, HoverEnv"),
    ]),
    ("bindings and the file companion (public API only)", "#e6d8ef", [
        ("C interface", "opaque handles,\nstatus codes"),
        ("pybind11 module", "records, models,\nfleets, pilots"),
        ("libtobrin-files", "aircraft files (JSON),\nthe catalogue"),
    ]),
    ("library: libtobrin (standard library only, reads no files)", "#d3e4f3", [
        ("shells", "AIAerodyneFM, AIHelicopterFM,\nAIGearPost, AIRotor, AITurboshaft,\nAIHAirplane: fixed layouts"),
        ("kernel", "named stages in src/kernel/,\nthe one friend of each class"),
        ("field list", "every record field and read-out\nonce: C, Python, JSON"),
        ("fleets, pilots, state", "worker pool, blocks;\npilots; snapshots"),
    ]),
    ("platform (inside libtobrin)", "#d8ecd5", [
        ("DynamicBody", "rigid body, quaternion,\nsymplectic turns"),
        ("Optimizable", "fixed-step scheduler"),
        ("StandardAtmosphere", "ISA, wind, sAtmosphere"),
        ("Elementary", "sin, cos, exp, pow ...\nsame bits everywhere"),
    ]),
]


def main():
    fig, ax = plt.subplots(figsize=(11, 7.2))
    ax.set_xlim(0, 100)
    ax.set_ylim(0, 100)
    ax.axis("off")
    band_h, gap = 21.0, 4.0
    for i, (title, colour, boxes) in enumerate(LAYERS):
        top = 98 - i * (band_h + gap)
        ax.add_patch(FancyBboxPatch((1, top - band_h), 98, band_h, boxstyle="round,pad=0.3,rounding_size=1.5",
                                    fc=colour, ec="#555555", lw=1.0))
        ax.text(2.5, top - 2.2, title, fontsize=10, weight="bold", va="top", color="#333333")
        n = len(boxes)
        w = (94 - (n - 1) * 2.0) / n
        for j, (label, detail) in enumerate(boxes):
            x = 3 + j * (w + 2.0)
            ax.add_patch(FancyBboxPatch((x, top - band_h + 1.5), w, band_h - 6.5,
                                        boxstyle="round,pad=0.2,rounding_size=1", fc="white", ec="#777777", lw=0.8))
            ax.text(x + w / 2, top - 6.8, label, fontsize=9.5, weight="bold", ha="center", va="top")
            ax.text(x + w / 2, top - 10.2, detail, fontsize=8, ha="center", va="top", color="#333333")
        if i + 1 < len(LAYERS):
            ax.annotate("", xy=(50, top - band_h - gap + 0.4), xytext=(50, top - band_h - 0.4),
                        arrowprops=dict(arrowstyle="-|>", color="#444444", lw=1.2))
            ax.text(51.2, top - band_h - gap / 2, "includes and calls only downward", fontsize=7.5, va="center",
                    color="#444444")
    fig.tight_layout()
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "design.png")
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
