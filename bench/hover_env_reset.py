"""What a HoverEnv start costs: reset() of every aircraft and the automatic
restart of one, best of seven runs, per aircraft (bench/README.md).

    PYTHONPATH=build/release/python python3 bench/hover_env_reset.py
"""
import time

from tobrin.env import HoverEnv

for n in (1, 16, 256):
    env = HoverEnv(num_envs=n)
    env.reset(seed=1)
    best = 1e9
    for _ in range(7):
        t = time.perf_counter()
        for _ in range(5):
            env.reset()
        best = min(best, (time.perf_counter() - t) / 5)
    r = 1e9
    for _ in range(7):
        t = time.perf_counter()
        for i in range(min(n, 16)):
            env._restart(i)
        r = min(r, (time.perf_counter() - t) / min(n, 16))
    print(f"num_envs={n}: reset {best*1e6:.0f} us ({best*1e6/n:.1f} us per aircraft), automatic restart {r*1e6:.1f} us per aircraft")
