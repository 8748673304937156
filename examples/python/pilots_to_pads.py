#!/usr/bin/python3
"""A fleet of helicopters flown by the library's pilots to random pads.

Every helicopter stands hot on a pad of its own on a 60 m grid. Its pilot
takes it off to 30 m, flies it at 35 m/s to 100 m over a pad drawn at random
up to 2 km away, and lands it there on a heading drawn at random. The host
only hands out goals (fleet.take_off for all at once, then each pilot's
fly_to and land as it arrives) and reports the ground; the fleet flies every
pilot right before its helicopter's step, in C++, on all cores. It prints how
the landings went and draws pilots_to_pads.png with matplotlib.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/pilots_to_pads.py
    examples/python/pilots_to_pads.py --count 24 --seed 3 --plot pilots_to_pads.png
"""

import argparse
import math

import numpy as np

import tobrin

FRAME = 1.0 / 60.0
Mode = tobrin.HelicopterPilot.Mode


def resting_height(record):
    """Body origin over level ground with the struts extended, as placed by a hot start."""
    (mx, my, _), (sx, sy, _) = record.main_gear_pos_l, record.support_gear_pos_l
    pitch = math.atan((my - sy) / (sx - mx))
    return -(mx * math.sin(pitch) + my * math.cos(pitch))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--count", type=int, default=16, help="helicopters (default 16)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the pads (default 1)")
    ap.add_argument("--threads", type=int, default=0, help="threads, 0 one per core (default)")
    ap.add_argument("--seconds", type=float, default=600.0, help="longest run, s (default 600)")
    ap.add_argument("--plot", default="pilots_to_pads.png", help="picture to draw ('' for none)")
    args = ap.parse_args()
    if args.count < 1:
        ap.error("--count must be 1 or more")

    n = args.count
    rng = np.random.default_rng(args.seed)
    record = tobrin.AIHelicopterInit()
    rest = resting_height(record)
    side = math.ceil(math.sqrt(n))
    starts = np.array([[60.0 * (i % side), rest, 60.0 * (i // side)] for i in range(n)])
    distance = rng.uniform(600.0, 2000.0, n)
    bearing = rng.uniform(-math.pi, math.pi, n)
    pads = starts.copy()
    pads[:, 0] += distance * np.cos(bearing)
    pads[:, 1] = 0.0
    pads[:, 2] += distance * np.sin(bearing)
    pad_yaws = rng.uniform(-math.pi, math.pi, n)

    fleet = tobrin.HelicopterFleet(n, record)
    fleet.set_fuel(np.full(n, 1200.0))
    fleet.init_hot_start(starts, np.zeros(n))
    fleet.set_surface(np.zeros(n))
    fleet.take_off(np.full(n, 30.0))
    stage = np.zeros(n, dtype=int)  # 0 taking off, 1 cruising, 2 landing, 3 landed
    touch = np.full((n, 3), np.nan)  # where each first touched down
    touch_sink = np.full(n, np.nan)
    touch_yaw = np.full(n, np.nan)
    was_low = np.zeros(n, dtype=bool)
    track, times = [], []
    t = 0.0
    frames_per_check = 6  # goals are looked at ten times a second
    while t < args.seconds and not (stage == 3).all():
        velocities_before = fleet.velocities()
        fleet.set_surface(np.zeros(n))
        fleet.simulate(FRAME, args.threads, frames=frames_per_check)
        t += FRAME * frames_per_check
        arrived, modes = fleet.arrived(), fleet.pilot_modes()
        positions, velocities = fleet.positions(), fleet.velocities()
        for i in range(n):
            if stage[i] == 0 and arrived[i]:
                fleet.pilot(i).fly_to((pads[i, 0], 100.0, pads[i, 2]), 35.0)
                stage[i] = 1
            elif stage[i] == 1 and modes[i] == int(Mode.HOVERING) and arrived[i]:
                fleet.pilot(i).land(tuple(pads[i]), pad_yaws[i])
                stage[i] = 2
            elif stage[i] == 2 and modes[i] == int(Mode.LANDED) and arrived[i]:
                stage[i] = 3
        # The first wheel contact of a landing: the gear a few centimetres
        # from the ground (the struts take the rest).
        low = positions[:, 1] - rest < 0.05
        first = low & ~was_low & (stage == 2) & np.isnan(touch[:, 0])
        touch[first] = positions[first]
        touch_sink[first] = -velocities_before[first, 1]
        touch_yaw[first] = fleet.attitudes()[first, 0]
        was_low = low
        if len(times) == 0 or t - times[-1] >= 1.0:
            times.append(t)
            track.append(positions.copy())

    track = np.array(track)
    landed = stage == 3
    offsets = np.hypot(touch[:, 0] - pads[:, 0], touch[:, 2] - pads[:, 2])
    heading = np.abs((touch_yaw - pad_yaws + math.pi) % (2 * math.pi) - math.pi)
    print(f"{landed.sum()} of {n} landed on their pads within {t:.0f} s simulated")
    if landed.any():
        print(f"touchdown: {np.nanmax(offsets[landed]):.2f} m from the pad at most "
              f"(mean {np.nanmean(offsets[landed]):.2f} m), sink rate at most {np.nanmax(touch_sink[landed]):.2f} m/s, "
              f"heading within {np.nanmax(heading[landed]):.3f} rad")

    if args.plot:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        fig, (top, side_view) = plt.subplots(1, 2, figsize=(14, 6.5), gridspec_kw={"width_ratios": [1.15, 1]})
        colours = plt.cm.tab20(np.linspace(0, 1, n))
        for i in range(n):
            top.plot(track[:, i, 0], track[:, i, 2], color=colours[i], lw=1.2)
            top.plot(starts[i, 0], starts[i, 2], "o", color=colours[i], ms=4)
            top.plot(pads[i, 0], pads[i, 2], "s", mfc="none", mec=colours[i], ms=9, mew=1.5)
            # The pad's heading: yaw turns the nose from +x toward -z.
            top.arrow(pads[i, 0], pads[i, 2], 60 * math.cos(pad_yaws[i]), -60 * math.sin(pad_yaws[i]),
                      color=colours[i], width=4, length_includes_head=True)
            side_view.plot(times, track[:, i, 1] - rest, color=colours[i], lw=1.0)
        top.set_xlabel("x [m]")
        top.set_ylabel("z [m]")
        top.set_aspect("equal")
        top.invert_yaxis()  # seen from above with y up: +z points down the page
        top.set_title("Tracks from the start pads (dots) to the landing pads (squares, arrow: heading)")
        side_view.set_xlabel("time [s]")
        side_view.set_ylabel("gear height over the ground [m]")
        side_view.set_title("Take-off to 30 m, cruise at 100 m, landing")
        side_view.grid(alpha=0.3)
        fig.suptitle(f"tobrin: {n} helicopters flown by HelicopterPilot to random pads "
                     f"({landed.sum()} landed, at most {np.nanmax(offsets[landed]) if landed.any() else float('nan'):.2f} m off)")
        fig.tight_layout()
        fig.savefig(args.plot, dpi=100)
        print(f"drawn: {args.plot}")


if __name__ == "__main__":
    main()
