"""A vectorised environment for learning helicopter controllers.

``HoverEnv`` follows Gymnasium's conventions for vector environments
(``reset(seed=None) -> (obs, info)``, ``step(action) -> (obs, reward,
terminated, truncated, info)``, ``observation_space``, ``action_space``)
without depending on Gymnasium; when Gymnasium can be imported its ``Box``
spaces are used and the environment is registered as ``tobrin/Hover-v0``.

The task: N helicopters stand on level ground with their engines running,
each on its own pad 30 m from the next. Each must lift off and hold a hover
at ``target_height`` metres over its pad, level and on its heading.
"""

import math

import numpy as np

from ._tobrin import AIHelicopterInit, HelicopterFleet

try:  # Gymnasium is optional: it is not packaged in every distribution.
    import gymnasium as _gymnasium
except ImportError:  # pragma: no cover - depends on the machine
    _gymnasium = None

#: Meaning of the observation's columns (units: m, m/s, rad, rad/s, 1).
OBSERVATION_NAMES = (
    "height_error",   # height of the body over the pad minus the target, m (+ too high)
    "offset_x",       # world x of the body origin minus the pad's, m
    "offset_z",       # world z of the body origin minus the pad's, m
    "velocity_x",     # world velocity, m/s
    "velocity_y",     # + climbing
    "velocity_z",
    "yaw_error",      # heading minus the pad heading, rad, -pi..pi (+ turned to the left)
    "pitch",          # rad, + nose up
    "roll",           # rad, + right side down
    "yaw_rate",       # rad/s over the last step, + turning left
    "pitch_rate",     # rad/s, + nose rising
    "roll_rate",      # rad/s, + rolling right
    "rotor_rpm",      # rotor speed relative to nominal
)
#: Meaning of the action's columns, with their bounds.
ACTION_NAMES = (
    "stick_x",     # -1..1, + nose up
    "stick_z",     # -1..1, + to the right
    "rudder",      # -1..1, + nose to the right
    "collective",  # 0..1, blade pitch (15 c + 3) deg
)
ACTION_LOW = np.array([-1.0, -1.0, -1.0, 0.0], dtype=np.float32)
ACTION_HIGH = np.array([1.0, 1.0, 1.0, 1.0], dtype=np.float32)

#: Tilt beyond which an aircraft counts as lost, rad.
MAX_TILT = 0.8
#: Distance from the pad beyond which an aircraft counts as gone, m.
MAX_OFFSET = 60.0


class Box:
    """A box of real numbers, with Gymnasium's ``Box`` attributes and
    methods (``low``, ``high``, ``shape``, ``dtype``, ``sample``, ``contains``,
    ``seed``); the environment uses Gymnasium's own class when it can."""

    def __init__(self, low, high, shape=None, dtype=np.float32):
        self.dtype = np.dtype(dtype)
        self.shape = tuple(shape) if shape is not None else np.shape(low)
        self.low = np.broadcast_to(np.asarray(low, dtype=self.dtype), self.shape).copy()
        self.high = np.broadcast_to(np.asarray(high, dtype=self.dtype), self.shape).copy()
        self._rng = np.random.default_rng()

    def seed(self, seed=None):
        self._rng = np.random.default_rng(seed)
        return [seed]

    def sample(self):
        low = np.where(np.isfinite(self.low), self.low, -1.0)
        high = np.where(np.isfinite(self.high), self.high, 1.0)
        return self._rng.uniform(low, high).astype(self.dtype)

    def contains(self, x):
        x = np.asarray(x)
        return x.shape == self.shape and bool(np.all(x >= self.low) and np.all(x <= self.high))

    __contains__ = contains

    def __repr__(self):
        return f"Box({self.low.min()}, {self.high.max()}, {self.shape}, {self.dtype})"


def _box(low, high, shape):
    if _gymnasium is not None:
        return _gymnasium.spaces.Box(low=np.broadcast_to(low, shape).astype(np.float32),
                                     high=np.broadcast_to(high, shape).astype(np.float32), dtype=np.float32)
    return Box(low, high, shape)


def resting_height(init):
    """World height of the body origin at which main and support wheels,
    struts extended, just touch level ground at 0 in the attitude that
    ``init_hot_start`` gives, m."""
    m, s = init.main_gear_pos_l, init.support_gear_pos_l
    pitch = float(np.arctan(np.float32((m[1] - s[1]) / (s[0] - m[0]))))
    return -(m[0] * math.sin(pitch) + m[1] * math.cos(pitch))


class HoverEnv:
    """N helicopters learning to lift off and hover (vectorised).

    Parameters: ``num_envs`` aircraft; ``target_height`` m over the pad;
    ``frame`` seconds per step (the controls hold over a frame); ``episode_seconds``
    before every aircraft is truncated; ``threads`` for the fleet (0 all cores);
    ``init`` an ``AIHelicopterInit`` (None: the defaults); ``fuel`` kg.

    Observation: float32 array ``(num_envs, 13)``, columns as in
    ``OBSERVATION_NAMES``. Action: array ``(num_envs, 4)``, columns as in
    ``ACTION_NAMES``, clipped to ``ACTION_LOW`` .. ``ACTION_HIGH``.

    Reward per step and aircraft: ``exp(-(height_error / 2)^2)`` (1 on the
    target height) less 0.05 per m/s of speed, 0.5 per rad^2 of tilt and 0.1
    per m of distance from the pad beyond 2 m; -10 on the step that loses the
    aircraft. An aircraft is terminated when it tilts beyond ``MAX_TILT`` or
    leaves ``MAX_OFFSET`` m of its pad; from then on its controls are zero
    and it reports ``terminated`` and a reward of 0 until the next ``reset``. Every aircraft
    is truncated after ``episode_seconds``. Episodes run in lockstep: call
    ``reset()`` once ``terminated | truncated`` holds for all (``info["all_done"]``).
    """

    metadata = {"render_modes": []}
    render_mode = None

    def __init__(self, num_envs=16, target_height=10.0, frame=0.05, episode_seconds=30.0, threads=0, init=None,
                 fuel=800.0):
        if int(num_envs) != num_envs or num_envs < 1:
            raise ValueError("num_envs must be a positive integer")
        if not (frame > 0.0 and episode_seconds > 0.0 and target_height > 0.0):
            raise ValueError("frame, episode_seconds and target_height must be positive")
        self.num_envs = int(num_envs)
        self.target_height = float(target_height)
        self.frame = float(frame)
        self.max_steps = int(round(episode_seconds / frame))
        self.threads = int(threads)
        self.fuel = float(fuel)
        self.init_record = init if init is not None else AIHelicopterInit()
        self.fleet = HelicopterFleet(self.num_envs, self.init_record)
        n = self.num_envs
        side = int(math.ceil(math.sqrt(n)))
        index = np.arange(n)
        self._pads = np.stack([30.0 * (index % side), np.zeros(n), 30.0 * (index // side)], axis=1)
        self._origin_height = resting_height(self.init_record)
        self._heading = np.zeros(n)

        self.single_observation_space = _box(-np.inf, np.inf, (len(OBSERVATION_NAMES),))
        self.single_action_space = _box(ACTION_LOW, ACTION_HIGH, (len(ACTION_NAMES),))
        self.observation_space = _box(-np.inf, np.inf, (n, len(OBSERVATION_NAMES)))
        self.action_space = _box(np.broadcast_to(ACTION_LOW, (n, 4)), np.broadcast_to(ACTION_HIGH, (n, 4)), (n, 4))
        self._rng = np.random.default_rng()
        self._steps = 0
        self._lost = np.zeros(n, dtype=bool)
        self._attitudes = np.zeros((n, 3))

    def reset(self, seed=None, options=None):
        """Places every aircraft on its pad, engines running, at a heading
        drawn from ``seed`` (within 0.5 rad of the +x axis). Returns ``(obs, info)``."""
        if seed is not None:
            self._rng = np.random.default_rng(seed)
            self.action_space.seed(seed)
        n = self.num_envs
        self._heading = self._rng.uniform(-0.5, 0.5, n)
        positions = self._pads + np.array([0.0, self._origin_height, 0.0])
        self.fleet.set_fuel(np.full(n, self.fuel))
        self.fleet.init_hot_start(positions, self._heading)
        self.fleet.set_surface(np.zeros(n))
        self._steps = 0
        self._lost[:] = False
        self._attitudes = self.fleet.attitudes()
        return self._observe(np.zeros((n, 3))), {"time": 0.0}

    def step(self, action):
        """Holds ``action`` (``(num_envs, 4)``) for one frame and advances."""
        action = np.asarray(action, dtype=np.float64)
        if action.shape != (self.num_envs, 4):
            raise ValueError(f"action must have shape ({self.num_envs}, 4), got {action.shape}")
        if not np.all(np.isfinite(action)):
            raise ValueError("action must be finite")
        action = np.clip(action, ACTION_LOW, ACTION_HIGH)
        # A lost aircraft is left as it is: no collective, no further steps count.
        action[self._lost] = (0.0, 0.0, 0.0, 0.0)
        self.fleet.set_controls(action[:, 0], action[:, 1], action[:, 2], action[:, 3])
        self.fleet.simulate(self.frame, self.threads)
        self.fleet.set_surface(np.zeros(self.num_envs))
        self._steps += 1

        before = self._attitudes
        self._attitudes = self.fleet.attitudes()
        delta = self._attitudes - before
        delta[:, 0] = (delta[:, 0] + np.pi) % (2.0 * np.pi) - np.pi
        obs = self._observe(delta / self.frame)

        height_error = obs[:, 0].astype(np.float64)
        offset = np.hypot(obs[:, 1], obs[:, 2]).astype(np.float64)
        speed = np.linalg.norm(obs[:, 3:6].astype(np.float64), axis=1)
        tilt2 = obs[:, 7].astype(np.float64) ** 2 + obs[:, 8].astype(np.float64) ** 2
        reward = (np.exp(-(height_error / 2.0) ** 2) - 0.05 * speed - 0.5 * tilt2 -
                  0.1 * np.maximum(offset - 2.0, 0.0))
        lost_now = ~self._lost & ((np.sqrt(tilt2) > MAX_TILT) | (offset > MAX_OFFSET) |
                                  ~np.all(np.isfinite(obs), axis=1))
        reward[lost_now] = -10.0
        reward[self._lost] = 0.0
        self._lost |= lost_now
        terminated = self._lost.copy()
        truncated = np.full(self.num_envs, self._steps >= self.max_steps)
        info = {"time": self._steps * self.frame, "all_done": bool(np.all(terminated | truncated))}
        return obs, reward.astype(np.float32), terminated, truncated, info

    def close(self):
        pass

    def _observe(self, rates):
        pos = self.fleet.positions()
        vel = self.fleet.velocities()
        att = self._attitudes
        obs = np.empty((self.num_envs, len(OBSERVATION_NAMES)), dtype=np.float32)
        obs[:, 0] = pos[:, 1] - self._origin_height - self.target_height
        obs[:, 1] = pos[:, 0] - self._pads[:, 0]
        obs[:, 2] = pos[:, 2] - self._pads[:, 2]
        obs[:, 3:6] = vel
        obs[:, 6] = (att[:, 0] - self._heading + np.pi) % (2.0 * np.pi) - np.pi
        obs[:, 7:9] = att[:, 1:3]
        obs[:, 9:12] = rates
        obs[:, 12] = self.fleet.rotor_relative_rpm()
        return obs


if _gymnasium is not None:  # pragma: no cover - depends on the machine
    try:
        _gymnasium.register(id="tobrin/Hover-v0", vector_entry_point="tobrin.env:HoverEnv")
    except TypeError:  # older Gymnasium without vector entry points
        _gymnasium.register(id="tobrin/Hover-v0", entry_point="tobrin.env:HoverEnv")
    except Exception:  # already registered, or a Gymnasium that refuses: the class works without it
        pass
