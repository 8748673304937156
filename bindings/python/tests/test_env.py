"""HoverEnv keeps Gymnasium's contract, and its task can be learnt: a
simple hover controller earns far more than doing nothing."""

import numpy as np
import pytest

from tobrin.env import ACTION_HIGH, ACTION_LOW, OBSERVATION_NAMES, HoverEnv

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
