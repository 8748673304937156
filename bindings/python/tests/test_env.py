"""HoverEnv keeps Gymnasium's contract, and its task can be learnt: a
simple hover controller earns far more than doing nothing."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from tobrin.env import ACTION_HIGH, ACTION_LOW, OBSERVATION_NAMES, HoverEnv, resting_height

G = 9.81


def hover_policy(obs):
    """Height, pad and heading hold from the observation alone (no memory)."""
    col = {name: obs[:, i].astype(np.float64) for i, name in enumerate(OBSERVATION_NAMES)}
    accel_forward = 0.7 * (-0.3 * col["offset_forward"] - col["velocity_forward"])
    accel_right = 0.7 * (-0.3 * col["offset_right"] - col["velocity_right"])
    stick_x = 3.0 * (0.065 - accel_forward / G - col["pitch"]) - 1.5 * col["pitch_rate"]
    stick_z = 2.0 * (accel_right / G - col["roll"]) - 0.4 * col["roll_rate"]
    rudder = -2.5 * (-0.6 * col["yaw_error"] - col["yaw_rate"])
    collective = 0.38 - 0.05 * col["height_error"] - 0.1 * col["velocity_up"]
    return np.clip(np.stack([stick_x, stick_z, rudder, collective], axis=1), ACTION_LOW, ACTION_HIGH)


def test_reset_and_step_keep_the_contract():
    env = HoverEnv(num_envs=3, episode_seconds=1.0, frame=0.1, threads=1)
    obs, info = env.reset(seed=7)
    assert obs.shape == (3, len(OBSERVATION_NAMES)) == env.observation_space.shape
    assert obs.dtype == np.float32 and isinstance(info, dict)
    assert env.observation_space.contains(obs)
    assert env.action_space.shape == (3, 4) and env.single_action_space.shape == (4,)
    assert np.all(env.action_space.low[:, 3] == 0.0) and np.all(env.action_space.high == 1.0)
    action = env.action_space.sample()
    assert env.action_space.contains(action)

    obs, reward, terminated, truncated, info = env.step(action)
    assert obs.shape == (3, 13) and reward.shape == (3,) and reward.dtype == np.float32
    assert terminated.dtype == bool and truncated.dtype == bool and terminated.shape == truncated.shape == (3,)

    # Truncated at the time limit, put back on the pad by the next step.
    for _ in range(9):
        obs, reward, terminated, truncated, info = env.step(np.zeros((3, 4)))
    assert truncated.all() and not terminated.any()
    obs, reward, terminated, truncated, info = env.step(np.ones((3, 4)))
    assert not (terminated | truncated).any() and np.all(reward == 0.0)
    assert np.allclose(obs[:, 0], -env.target_height, atol=0.01)  # standing on the pad again


def test_seeds_repeat_and_bad_actions_are_refused():
    a, b = HoverEnv(num_envs=2, threads=1), HoverEnv(num_envs=2, threads=1)
    obs_a, _ = a.reset(seed=3)
    obs_b, _ = b.reset(seed=3)
    assert obs_a.tobytes() == obs_b.tobytes()
    action = np.tile([0.1, -0.1, 0.0, 0.5], (2, 1))
    assert a.step(action)[1].tobytes() == b.step(action)[1].tobytes()
    assert obs_a[0, 6] != a.reset(seed=4)[0][0, 6]  # another seed, other headings
    for bad in (np.zeros((2, 3)), np.zeros(4), np.full((2, 4), np.nan)):
        with pytest.raises(ValueError):
            a.step(bad)
    with pytest.raises(ValueError):
        HoverEnv(num_envs=0)


def test_a_lost_aircraft_is_terminated_once():
    env = HoverEnv(num_envs=2, threads=1, frame=0.1)
    env.reset(seed=1)
    action = np.tile([0.0, 0.0, 0.0, 0.5], (2, 1))
    action[1] = (0.0, 1.0, 0.0, 0.6)  # full lateral stick: it rolls over
    for _ in range(300):
        obs, reward, terminated, truncated, info = env.step(action)
        if terminated[1]:
            break
    assert terminated[1] and reward[1] == -10.0 and not terminated[0]
    assert abs(obs[1, 8]) > 0.8 or np.hypot(obs[1, 1], obs[1, 2]) > 60.0
    obs, reward, terminated, truncated, info = env.step(action)
    assert not terminated[1] and reward[1] == 0.0


def test_the_hover_task_can_be_learnt():
    env = HoverEnv(num_envs=4, threads=1, frame=0.05, episode_seconds=40.0)
    returns = {}
    for name, policy in (("idle", lambda obs: np.zeros((4, 4))), ("hover", hover_policy)):
        obs, _ = env.reset(seed=0)
        rewards = []
        for _ in range(int(40.0 / 0.05) - 1):
            obs, reward, terminated, truncated, _ = env.step(policy(obs))
            assert not terminated.any()
            rewards.append(reward)
        returns[name] = np.mean(rewards[-200:], axis=0)  # the last 10 s
        final = obs
    assert np.all(returns["idle"] < 0.01)  # on the ground, 10 m below the target
    assert np.all(returns["hover"] > 0.8), returns["hover"]
    assert np.all(np.abs(final[:, 0]) < 1.0)


def test_after_a_crash_the_next_episodes_start_level_and_still():
    """Each aircraft is flown into the ground rolled or pitched over; the
    step after its end starts its next episode level and still on the pad,
    and that episode lasts (before the fix it kept the crash's roll and
    ended on its first step, every episode after)."""
    n = 3
    env = HoverEnv(num_envs=n, threads=1, frame=0.1, episode_seconds=100.0)
    env.reset(seed=2)
    crash = np.array([[0.0, 1.0, 0.0, 0.6],    # full lateral stick: rolls over to the right
                      [0.0, -1.0, 0.0, 0.6],   # to the left
                      [1.0, 0.0, 0.0, 0.7]])   # pitches up until lost
    lost = np.zeros(n, dtype=bool)
    first = np.full((n, len(OBSERVATION_NAMES)), np.nan, dtype=np.float32)
    since = np.full(n, -1)  # steps of the episode after the crash
    for _ in range(400):
        action = np.where(lost[:, None], 0.0, crash)  # after the crash, collective down: it stands
        obs, reward, terminated, truncated, info = env.step(action)
        restarted = lost & (since < 0)
        first[restarted] = obs[restarted]
        since[lost & (since >= 0)] += 1
        since[restarted] = 0
        assert not (terminated & (since >= 0)).any(), "an episode after the crash ended"
        assert not truncated.any()
        lost |= terminated
        if np.all(since >= 50):
            break
    assert np.all(since >= 50), since

    # Its first observation: on the pad, at rest, level at the standing pitch.
    standing_pitch = np.arctan(np.float32(0.05 / 4.82))  # main and nose wheels on level ground, default record
    assert np.allclose(first[:, 0], -env.target_height, atol=0.01)
    assert np.allclose(first[:, 1:6], 0.0, atol=1e-6)
    assert np.allclose(first[:, 8], 0.0, atol=1e-6) and np.allclose(first[:, 7], standing_pitch, atol=1e-6)
    assert np.all(first[:, 9:12] == 0.0)
    assert np.all(np.abs(obs[:, 8]) < 0.01) and np.all(np.abs(obs[:, 9:12]) < 0.05)  # and stays so

    # reset() itself after a crash: the same.
    for _ in range(100):
        obs, reward, terminated, truncated, info = env.step(crash)
        if terminated.any():
            break
    assert terminated.any()
    obs, _ = env.reset()
    assert np.allclose(obs[:, 8], 0.0, atol=1e-6) and np.allclose(obs[:, 3:6], 0.0, atol=1e-6)
    for _ in range(20):
        obs, reward, terminated, truncated, info = env.step(np.zeros((n, 4)))
        assert not terminated.any()


def test_every_start_is_the_warmed_up_start_whatever_came_before():
    """A reset after a climb and a crash gives the very bits a new
    environment's first reset gives, and the same flight after it (a fresh
    warm-up took the rotor's ground effect from wherever the last episode
    left the aircraft); and that start is a hot start on the pad: the same
    position, engines and rotor as a helicopter hot-started there."""
    import tobrin

    n = 4
    used = HoverEnv(num_envs=n, threads=1)
    used.reset(seed=3)
    climb = np.tile([0.0, 0.0, 0.0, 0.6], (n, 1))
    climb[0] = (1.0, 1.0, 0.0, 0.7)  # one lost
    for _ in range(200):
        used.step(climb)
    new = HoverEnv(num_envs=n, threads=1)
    a, _ = used.reset(seed=5)
    b, _ = new.reset(seed=5)
    assert np.array_equal(a, b)
    action = np.tile([0.05, 0.0, 0.0, 0.45], (n, 1))
    for _ in range(60):
        a, b = used.step(action)[0], new.step(action)[0]
        assert np.array_equal(a, b)

    env = HoverEnv(num_envs=n, threads=1, fuel=650.0)
    env.reset(seed=1)
    for i in range(n):
        model = env.fleet.model(i)
        hot = tobrin.AIHelicopterFM()
        hot.set_fuel(650.0)
        pad = tuple(env._pads[i] + [0.0, resting_height(env.init_record), 0.0])
        hot.init_hot_start(pad, float(env._heading[i]))
        hot.set_surface_prop(0.0)
        assert model.get_position() == hot.get_position() and model.get_fuel() == 650.0
        assert model.get_yaw() == hot.get_yaw()
        assert abs(model.get_pitch() - hot.get_pitch()) < 1e-7 and abs(model.get_roll()) < 1e-7
        assert model.get_rotor_relative_rpm() == hot.get_rotor_relative_rpm()
        assert model.get_engine_relative_rpm(1) == hot.get_engine_relative_rpm(1)
        assert model.get_velocity_w() == (0.0, 0.0, 0.0) and model.get_rotate_speed_w() == (0.0, 0.0, 0.0)


def test_what_gymnasium_reads_is_there():
    env = HoverEnv(num_envs=2, threads=1)
    assert env.unwrapped is env and env.render_mode is None and env.metadata["render_modes"] == []
    assert env.metadata["autoreset_mode"] == "NextStep"
    assert env.single_observation_space.shape == (13,) and env.single_action_space.shape == (4,)
    assert env.observation_space.shape == (2, 13) and env.num_envs == 2
    assert isinstance(env.np_random, np.random.Generator) and env.np_random_seed == -1
    env.reset(seed=11)
    assert env.np_random_seed == 11
    draw = env.np_random.uniform()
    env.reset(seed=11)
    assert env.np_random.uniform() == draw  # reset(seed) seeds it
    with pytest.raises(ValueError):
        HoverEnv(num_envs=1, render_mode="human")
    env.close()
    assert env.closed


GYMNASIUM_STUB = """
import enum, sys, types
gymnasium = types.ModuleType("gymnasium")
vector = types.ModuleType("gymnasium.vector")
class AutoresetMode(enum.Enum):
    NEXT_STEP = "NextStep"
    SAME_STEP = "SameStep"
    DISABLED = "Disabled"
vector.AutoresetMode = AutoresetMode
class Box:
    def __init__(self, low, high, dtype):
        self.low, self.high, self.dtype, self.shape = low, high, dtype, low.shape
    def seed(self, seed=None):
        return [seed]
gymnasium.spaces = types.SimpleNamespace(Box=Box)
gymnasium.vector = vector
registered = []
gymnasium.register = lambda **kw: registered.append(kw)
sys.modules["gymnasium"] = gymnasium
sys.modules["gymnasium.vector"] = vector
"""


def test_gymnasium_is_used_when_it_can_be_imported():
    """Gymnasium is not packaged for every distribution: a stand-in with its
    names shows what the environment takes from it."""
    script = GYMNASIUM_STUB + textwrap.dedent("""
        from tobrin.env import HoverEnv
        env = HoverEnv(num_envs=2, threads=1)
        assert env.metadata["autoreset_mode"] is AutoresetMode.NEXT_STEP
        assert isinstance(env.single_action_space, Box) and env.single_action_space.shape == (4,)
        assert registered[0]["id"] == "tobrin/Hover-v0"
        env.reset(seed=1)
        print("ok")
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ))
    assert out.returncode == 0 and out.stdout.strip() == "ok", out.stderr


def test_the_learning_example_runs():
    """examples/python/learn_hover.py in a tiny configuration (the full one
    takes some 16 s and its figures are in the README): it prints its curve
    and the final flight."""
    script = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "python", "learn_hover.py")
    out = subprocess.run([sys.executable, script, "--population", "4", "--generations", "2", "--seconds", "1",
                          "--task-seconds", "10"], capture_output=True, text=True, timeout=120, env=dict(os.environ))
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0].split()[:3] == ["gen", "target", "m"] and len(lines) == 8
    assert lines[3].startswith("learnt in") and lines[-2].split()[0] == "nothing" and lines[-1].split()[0] == "learnt"
