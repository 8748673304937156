#!/usr/bin/python3
"""Learns the hover of tobrin.env.HoverEnv from its reward alone.

A cross-entropy search (numpy only) over a small policy: the four controls
are a linear function of the 13 observations plus a constant, clipped to
their bounds, 56 numbers in all. No controller, no demonstration, no gains
from a hand-written rule go in: each generation draws a population of
policies around the current mean, flies each on one helicopter of a
HoverEnv for a short episode, and moves the mean to the policies that
earned the most reward. It prints its learning curve, then flies the mean
policy through the full task (40 s episodes, hovering at 10 m) beside a
policy that does nothing.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/python/learn_hover.py
    examples/python/learn_hover.py --population 128 --generations 100 --seed 0
"""

import argparse
import time

import numpy as np

from tobrin.env import ACTION_HIGH, ACTION_LOW, OBSERVATION_NAMES, HoverEnv

# Typical size of each observation (m, m/s, rad, rad/s; the rotor speed's
# departure from nominal): divided by these, every input of the policy is of
# order one, so that one exploration noise serves every weight.
SCALE = np.array([10.0, 10.0, 10.0, 5.0, 5.0, 5.0, 1.0, 0.3, 0.3, 1.0, 1.0, 1.0, 0.1])
INPUTS = len(OBSERVATION_NAMES) + 1  # and a constant


def features(obs):
    x = np.empty((len(obs), INPUTS))
    x[:, :-1] = obs / SCALE
    x[:, -2] = (obs[:, -1] - 1.0) / SCALE[-1]  # rotor speed about nominal
    x[:, -1] = 1.0
    return x


def act(policies, obs):
    """policies (n, 4, INPUTS): one policy per aircraft."""
    return np.clip(np.einsum("nak,nk->na", policies, features(obs)), ACTION_LOW, ACTION_HIGH)


def episode_reward(env, policies, seed, seconds):
    """Mean reward per step of each aircraft's first episode of `seconds`
    (a lost aircraft earns its -10 and nothing after it)."""
    obs, _ = env.reset(seed=seed)
    steps = int(round(seconds / env.frame))
    total = np.zeros(env.num_envs)
    flying = np.ones(env.num_envs, dtype=bool)
    for _ in range(steps):
        obs, reward, terminated, truncated, _ = env.step(act(policies, obs))
        total += np.where(flying, reward, 0.0)
        flying &= ~(terminated | truncated)
        if not flying.any():
            break
    return total / steps


def learn(population, generations, seconds, seed, threads, log=print):
    """The cross-entropy search; returns the mean policy (4, INPUTS).

    A helicopter standing 10 m under its target earns nothing until it is
    within a few metres of it, whatever it does, and one that leaves the
    ground on a random policy drifts off and crashes: searched at 10 m
    straight away, standing still wins and nothing is learnt. So the target
    height starts at 1.5 m, where standing earns 0.5 a step and hovering 1,
    and rises by 1 m each time the mean policy earns 0.75 a step, up to the
    task's 10 m."""
    rng = np.random.default_rng(seed)
    mean = np.zeros((4, INPUTS))  # controls centred, collective down: standing still
    std = np.full((4, INPUTS), 0.3)
    elites = max(2, population // 8)
    target = 1.5
    start = time.monotonic()
    log(f"{'gen':>4} {'target m':>9} {'mean policy':>12} {'best':>7} {'elite':>7} {'time s':>7}")
    for g in range(generations):
        env = HoverEnv(num_envs=population, target_height=target, episode_seconds=seconds, threads=threads)
        policies = mean + std * rng.standard_normal((population, 4, INPUTS))
        policies[0] = mean  # the mean itself, for the curve
        reward = episode_reward(env, policies, seed=g, seconds=seconds)
        best = np.argsort(reward)[-elites:]
        mean = policies[best].mean(axis=0)
        # A floor under the spread keeps the search from freezing on a plateau.
        std = np.sqrt(policies[best].var(axis=0) + 0.05 ** 2)
        log(f"{g:4d} {target:9.1f} {reward[0]:12.3f} {reward.max():7.3f} {reward[best].mean():7.3f} "
            f"{time.monotonic() - start:7.1f}")
        if reward[0] > 0.75 and target < 10.0:
            target = min(10.0, target + 1.0)
    return mean


def fly_task(policy, aircraft, seconds, seed, threads):
    """The full task with one policy on every aircraft: mean reward per step
    over the last 10 s, aircraft lost, and the largest height error and
    distance from the pad at the end."""
    env = HoverEnv(num_envs=aircraft, episode_seconds=seconds, threads=threads)
    obs, _ = env.reset(seed=seed)
    rewards, lost = [], 0
    policies = np.broadcast_to(policy, (aircraft,) + policy.shape)
    for _ in range(env.max_steps - 1):  # the whole episode, before the time limit
        obs, reward, terminated, truncated, _ = env.step(act(policies, obs))
        rewards.append(reward)
        lost += int(terminated.sum())
    last = np.mean(rewards[-int(round(10.0 / env.frame)):])
    return last, lost, float(np.abs(obs[:, 0]).max()), float(np.hypot(obs[:, 1], obs[:, 2]).max())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--population", type=int, default=128, help="policies per generation (default 128)")
    parser.add_argument("--generations", type=int, default=100, help="default 100")
    parser.add_argument("--seconds", type=float, default=15.0, help="episode of each policy, s (default 15)")
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--threads", type=int, default=1, help="the environments' threads (default 1)")
    parser.add_argument("--task-seconds", type=float, default=40.0, help="episode of the final flight, s")
    args = parser.parse_args()
    if args.population < 2 or args.generations < 1 or args.seconds <= 0.0 or args.task_seconds < 10.0:
        parser.error("population >= 2, generations >= 1, seconds > 0, task seconds >= 10")

    start = time.monotonic()
    policy = learn(args.population, args.generations, args.seconds, args.seed, args.threads)
    learnt = time.monotonic() - start
    print(f"learnt in {learnt:.1f} s ({args.generations} generations of {args.population} policies)")

    print(f"the task: 16 helicopters, {args.task_seconds:g} s from the ground to a hover 10 m over the pad")
    print(f"{'policy':>8} {'reward/step, last 10 s':>24} {'lost':>5} {'height error m':>15} {'off the pad m':>14}")
    for name, p in (("nothing", np.zeros_like(policy)), ("learnt", policy)):
        last, lost, height, offset = fly_task(p, 16, args.task_seconds, 1000 + args.seed, args.threads)
        print(f"{name:>8} {last:24.3f} {lost:5d} {height:15.2f} {offset:14.2f}")


if __name__ == "__main__":
    main()
