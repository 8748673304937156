#!/usr/bin/python3
"""1,000 helicopters lift off and hover under one vectorised numpy controller.

Every helicopter stands on its own pad of a 30 m grid with its engines running
(a hot start), facing a heading of its own, and is to hover at one of three
heights over a point up to 10 m from its pad. One controller, written with numpy
over whole arrays, flies them all: height to climb rate to collective, pad
position to velocity to attitude to cyclic, heading to yaw rate to pedals. The
fleet steps in C++ on every core with the GIL released; Python does no work
per aircraft. It prints its throughput and draws hover_fleet.png.

    PYTHONPATH=$PREFIX/lib/python3/dist-packages /usr/bin/python3 examples/python/hover_fleet.py
    examples/python/hover_fleet.py --count 1000 --seconds 60 --threads 4 --plot hover_fleet.png
"""

import argparse
import math
import time

import numpy as np

import tobrin

G = 9.81


class HoverPilot:
    """Height, position and heading hold for N helicopters at once.

    Inputs are the fleet's arrays (positions (n, 3), velocities (n, 3),
    attitudes (n, 3) as yaw, pitch, roll); rates come from the change of the
    attitudes over a frame. Outputs are the four control arrays."""

    HOVER_PITCH = 0.065  # rad: the disc leans forward on the shaft, so a hover sits nose up

    def __init__(self, targets, headings, frame):
        self.targets = np.asarray(targets, dtype=float)
        self.headings = np.asarray(headings, dtype=float)
        self.frame = frame
        n = len(self.targets)
        self.collective_i = np.zeros(n)
        self.pitch_i = np.zeros(n)
        self.roll_i = np.zeros(n)
        self.yaw_i = np.zeros(n)
        self.previous = None

    @staticmethod
    def wrap(angle):
        return (angle + np.pi) % (2.0 * np.pi) - np.pi

    def __call__(self, pos, vel, att, airborne):
        dt = self.frame
        if self.previous is None:
            self.previous = att.copy()
        rate = att - self.previous
        rate[:, 0] = self.wrap(rate[:, 0])
        rate /= dt
        self.previous = att.copy()
        yaw, pitch, roll = att[:, 0], att[:, 1], att[:, 2]

        # Height -> climb rate -> collective, with an integrator for the trim.
        climb = np.clip(0.5 * (self.targets[:, 1] - pos[:, 1]), -2.0, 2.0)
        e = climb - vel[:, 1]
        self.collective_i = np.clip(self.collective_i + 0.04 * e * dt, -0.35, 0.6)
        collective = np.clip(0.35 + self.collective_i + 0.06 * e, 0.0, 1.0)

        # Pad -> velocity -> acceleration, in the heading's axes: forward is
        # (cos yaw, 0, -sin yaw), right (sin yaw, 0, cos yaw).
        c, s = np.cos(yaw), np.sin(yaw)
        wanted_x = np.clip(0.3 * (self.targets[:, 0] - pos[:, 0]), -3.0, 3.0)
        wanted_z = np.clip(0.3 * (self.targets[:, 2] - pos[:, 2]), -3.0, 3.0)
        ex, ez = wanted_x - vel[:, 0], wanted_z - vel[:, 2]
        accel_fwd = np.clip(0.7 * (ex * c - ez * s), -2.0, 2.0)
        accel_right = np.clip(0.7 * (ex * s + ez * c), -2.0, 2.0)

        # Acceleration -> attitude -> cyclic, damped by the rates.
        pitch_error = np.clip(self.HOVER_PITCH - np.arctan(accel_fwd / G), -0.35, 0.3) - pitch
        roll_error = np.clip(np.arctan(accel_right / G), -0.45, 0.45) - roll
        self.pitch_i = np.clip(self.pitch_i + 0.8 * pitch_error * dt * airborne, -0.6, 0.6)
        self.roll_i = np.clip(self.roll_i + 0.5 * roll_error * dt * airborne, -0.6, 0.6)
        speed_fwd = vel[:, 0] * c - vel[:, 2] * s
        speed_right = vel[:, 0] * s + vel[:, 2] * c
        stick_x = np.clip(-0.01 * speed_fwd + 3.0 * pitch_error - 1.5 * rate[:, 1] + self.pitch_i, -1.0, 1.0)
        stick_z = np.clip(0.01146 * speed_right + 2.0 * roll_error - 0.4 * rate[:, 2] + self.roll_i, -1.0, 1.0)

        # Heading -> yaw rate -> pedals; a positive pedal lowers the yaw rate.
        yaw_rate_error = np.clip(0.6 * self.wrap(self.headings - yaw), -0.35, 0.35) - rate[:, 0]
        self.yaw_i = np.clip(self.yaw_i + 0.8 * yaw_rate_error * dt * airborne, -0.6, 0.6)
        rudder = np.clip(-(2.5 * yaw_rate_error + self.yaw_i), -1.0, 1.0)
        return stick_x, stick_z, rudder, collective


def plot(path, times, heights, levels, offsets, rotor, collective, start_offset):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    n = heights.shape[1]
    colours = {level: colour for level, colour in zip(sorted(set(levels)), ("tab:blue", "tab:orange", "tab:green"))}
    fig, axes = plt.subplots(2, 2, figsize=(16, 12))
    fig.suptitle(f"{n} helicopters under one numpy controller: hot start, lift-off at 5 s, "
                 "hover over a point near the pad", fontsize=15)
    shown = np.linspace(0, n - 1, min(n, 300)).astype(int)

    ax = axes[0, 0]
    for level, colour in colours.items():
        group = shown[levels[shown] == level]
        ax.plot(times, heights[:, group], color=colour, alpha=0.25, linewidth=0.8)
        ax.axhline(level, color=colour, linestyle="--", linewidth=1.2, label=f"target {level:.0f} m")
    ax.set_title(f"height over the pad ({len(shown)} of {n} drawn)")
    ax.set_xlabel("time, s")
    ax.set_ylabel("height, m")
    ax.legend(loc="lower right")

    ax = axes[0, 1]
    order = np.argsort(start_offset[shown])
    cmap = plt.get_cmap("viridis")
    for rank, j in enumerate(shown[order]):
        ax.plot(times, offsets[:, j], color=cmap(rank / max(1, len(shown) - 1)), alpha=0.4, linewidth=0.8)
    ax.set_title("horizontal distance from the hover point (colour: distance at the start)")
    ax.set_xlabel("time, s")
    ax.set_ylabel("distance, m")

    ax = axes[1, 0]
    ax.plot(times, 100 * np.median(rotor, axis=1), color="black", label="median")
    ax.fill_between(times, 100 * rotor.min(axis=1), 100 * rotor.max(axis=1), color="tab:purple", alpha=0.3,
                    label="lowest .. highest")
    ax.set_title("rotor speed: the governor holds it while the collective goes up")
    ax.set_xlabel("time, s")
    ax.set_ylabel("% of nominal")
    ax.legend(loc="lower right")

    ax = axes[1, 1]
    for level, colour in colours.items():
        group = levels == level
        ax.plot(times, np.median(collective[:, group], axis=1), color=colour, label=f"target {level:.0f} m, median")
        ax.fill_between(times, collective[:, group].min(axis=1), collective[:, group].max(axis=1), color=colour,
                        alpha=0.2)
    ax.set_title("collective lever the controller sets (band: lowest .. highest)")
    ax.set_xlabel("time, s")
    ax.set_ylabel("collective, 0..1")
    ax.legend(loc="upper right")

    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1000, help="helicopters (default 1000)")
    parser.add_argument("--seconds", type=float, default=60.0, help="simulated seconds (default 60)")
    # A thousand helicopters are about 2 ms of work a frame: beyond a few
    # threads the hand-over at every array call costs more than it saves.
    parser.add_argument("--threads", type=int, default=4, help="threads for the fleet, 0 one per core (default 4)")
    parser.add_argument("--rate", type=float, default=30.0, help="controller frames per second (default 30)")
    parser.add_argument("--plot", default="hover_fleet.png", help="picture to draw ('' for none)")
    args = parser.parse_args()
    if args.count < 1 or args.seconds <= 0 or args.rate <= 0 or args.threads < 0:
        parser.error("count, seconds and rate must be positive, threads 0 or more")

    n, frame = args.count, 1.0 / args.rate
    rng = np.random.default_rng(1)
    side = int(math.ceil(math.sqrt(n)))
    index = np.arange(n)
    pads = np.stack([30.0 * (index % side), np.zeros(n), 30.0 * (index // side)], axis=1)
    resting = tobrin.env.resting_height(tobrin.AIHelicopterInit())
    headings = rng.uniform(-math.pi, math.pi, n)
    hover = rng.choice([6.0, 10.0, 14.0], n)  # three target heights over the pad, m
    # The hover point: up to 10 m from the pad's centre, in any direction.
    angle, reach = rng.uniform(0.0, 2.0 * math.pi, n), 10.0 * np.sqrt(rng.uniform(0.0, 1.0, n))
    shift = np.stack([reach * np.cos(angle), np.zeros(n), reach * np.sin(angle)], axis=1)

    fleet = tobrin.HelicopterFleet(n)
    fleet.set_fuel(np.full(n, 800.0))
    fleet.init_hot_start(pads + [0.0, resting, 0.0], headings)
    fleet.set_surface(np.zeros(n))
    targets = pads + shift + np.stack([np.zeros(n), resting + hover, np.zeros(n)], axis=1)
    pilot = HoverPilot(targets, headings, frame)

    frames = int(round(args.seconds / frame))
    every = max(1, int(round(0.5 / frame)))
    times, heights, offsets, rotor, levers = [], [], [], [], []
    sim_wall = sim_cpu = 0.0
    start_wall, start_cpu = time.perf_counter(), time.process_time()
    for i in range(frames):
        pos, vel, att = fleet.positions(), fleet.velocities(), fleet.attitudes()
        airborne = pos[:, 1] > resting + 0.3
        stick_x, stick_z, rudder, collective = pilot(pos, vel, att, airborne)
        if i * frame < 5.0:  # settle on the pads first, collective down, no trim learnt yet
            collective = np.zeros(n)
            pilot.collective_i[:] = 0.0
        fleet.set_controls(stick_x, stick_z, rudder, collective)
        w, c = time.perf_counter(), time.process_time()
        fleet.simulate(frame, args.threads)
        sim_wall += time.perf_counter() - w
        sim_cpu += time.process_time() - c
        fleet.set_surface(np.zeros(n))
        if i % every == 0:
            times.append((i + 1) * frame)
            heights.append(pos[:, 1] - resting)
            offsets.append(np.hypot(pos[:, 0] - targets[:, 0], pos[:, 2] - targets[:, 2]))
            rotor.append(fleet.rotor_relative_rpm())
            levers.append(collective)
    total_wall, total_cpu = time.perf_counter() - start_wall, time.process_time() - start_cpu

    final = fleet.positions()
    error = np.abs(final[:, 1] - targets[:, 1])
    drift = np.hypot(final[:, 0] - targets[:, 0], final[:, 2] - targets[:, 2])
    aircraft_seconds = n * frames * frame
    print(f"{n} helicopters, {frames * frame:.0f} s at {args.rate:.0f} frames/s, threads {args.threads or 'all'}")
    print(f"after {frames * frame:.0f} s: height error median {np.median(error):.2f} m, largest {error.max():.2f} m; "
          f"off the hover point median {np.median(drift):.2f} m, largest {drift.max():.2f} m")
    print(f"fleet.simulate: {sim_wall:.2f} s wall, {sim_cpu:.2f} s CPU: "
          f"{aircraft_seconds / sim_wall:,.0f} aircraft-seconds per wall-second, "
          f"{aircraft_seconds / sim_cpu:,.0f} per CPU-second")
    print(f"whole loop (controller in numpy included): {total_wall:.2f} s wall, {total_cpu:.2f} s CPU: "
          f"{aircraft_seconds / total_wall:,.0f} aircraft-seconds per wall-second")
    if args.plot:
        plot(args.plot, np.array(times), np.array(heights), hover, np.array(offsets), np.array(rotor),
             np.array(levers), reach)
        print(f"drawn: {args.plot}")
    return 0 if np.all(np.isfinite(final)) else 1


if __name__ == "__main__":
    raise SystemExit(main())
