"""A vectorised environment for learning helicopter controllers.

``HoverEnv`` follows Gymnasium's conventions for vector environments
(``reset(seed=None) -> (obs, info)``, ``step(action) -> (obs, reward,
terminated, truncated, info)``, ``observation_space``, ``action_space``,
their ``single_`` forms, ``num_envs``, ``metadata``, ``render_mode``,
``np_random``, ``unwrapped``) without depending on Gymnasium; when Gymnasium
can be imported its ``Box`` spaces and its ``AutoresetMode`` are used and the
environment is registered as ``tobrin/Hover-v0``.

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

#: How episodes reset themselves: Gymnasium's ``AutoresetMode.NEXT_STEP``
#: where Gymnasium (1.0 or later) has it, else its value, "NextStep".
AUTORESET_MODE = "NextStep"
if _gymnasium is not None:  # pragma: no cover - depends on the machine
    try:
        from gymnasium.vector import AutoresetMode as _AutoresetMode

        AUTORESET_MODE = _AutoresetMode.NEXT_STEP
    except ImportError:  # an older Gymnasium: the string is what it compares against
        pass

#: Meaning of the observation's columns (units: m, m/s, rad, rad/s, 1).
#: Offsets and velocities are taken along the pad's heading: forward is
#: (cos h, 0, -sin h) and right (sin h, 0, cos h) in world axes for the pad
#: heading h, so the task looks the same whichever way a pad faces.
OBSERVATION_NAMES = (
    "height_error",      # height of the body over the pad minus the target, m (+ too high)
    "offset_forward",    # body origin from the pad centre along the pad heading, m
    "offset_right",      # ... to the right of it, m
    "velocity_forward",  # world velocity along the pad heading, m/s
    "velocity_up",       # + climbing
    "velocity_right",
    "yaw_error",         # heading minus the pad heading, rad, -pi..pi (+ turned to the left)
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
    ``frame`` seconds per step (the controls hold over a frame);
    ``episode_seconds`` before an aircraft's episode is truncated; ``threads``
    for the fleet (0: one per core). Every step makes several array calls,
    each handed to all the fleet's threads, so one thread is the default:
    it is the fastest for tens of aircraft, and for hundreds a few threads
    pay (256 aircraft on a shared 16-core machine: 1,300 steps a second on
    one thread, 3,400 on four); ``init`` an ``AIHelicopterInit`` (None:
    the defaults); ``fuel`` kg at every start.

    Observation: float32 array ``(num_envs, 13)``, columns as in
    ``OBSERVATION_NAMES``. Action: array ``(num_envs, 4)``, columns as in
    ``ACTION_NAMES``, clipped to ``ACTION_LOW`` .. ``ACTION_HIGH``.

    Reward per step and aircraft: ``exp(-(height_error / 2)^2)`` (1 at the
    target height) less 0.05 per m/s of speed, 0.5 per rad^2 of tilt and 0.1
    per m from the pad beyond 2 m; -10 on the step that loses the aircraft.
    An aircraft is terminated when it tilts beyond ``MAX_TILT`` or leaves
    ``MAX_OFFSET`` m of its pad, truncated after ``episode_seconds``.

    Episodes reset themselves as Gymnasium's vector environments do by
    default ("next step", ``metadata["autoreset_mode"]``): the step after an
    aircraft's episode ended puts it back on its pad, ignores its action and
    returns its first observation with reward 0 and neither flag set. Every
    start, ``reset`` and the automatic one alike, restores the aircraft from
    a snapshot of its warmed-up start and then places it: it stands level and
    still on its pad however the last episode ended (a ground start alone
    would keep a crashed aircraft's roll and rotation), and every start is
    the same to the bit whatever came before it. The snapshot is made once,
    when the environment is built: an aircraft built from ``init``, fuelled,
    hot-started (its engines and rotor warmed up for 30 s) on the first pad
    in the air it reads then. Restoring it costs some microseconds where the
    warm-up took about 200 (bench/README.md).

    ``np_random`` is the generator the start headings are drawn from,
    seeded by ``reset(seed=...)``; nothing is rendered (``render_mode`` is
    None and ``metadata["render_modes"]`` empty).
    """

    metadata = {"render_modes": [], "autoreset_mode": AUTORESET_MODE}
    render_mode = None

    def __init__(self, num_envs=16, target_height=10.0, frame=0.05, episode_seconds=30.0, threads=1, init=None,
                 fuel=800.0, render_mode=None):
        if render_mode is not None:
            raise ValueError(f"HoverEnv renders nothing: render_mode must be None, got {render_mode!r}")
        if int(num_envs) != num_envs or num_envs < 1:
            raise ValueError("num_envs must be a positive integer")
        if not (frame > 0.0 and episode_seconds > 0.0 and target_height > 0.0):
            raise ValueError("frame, episode_seconds and target_height must be positive")
        if int(threads) != threads or threads < 0:
            raise ValueError("threads must be 0 (one per core) or more")
        self.num_envs = n = int(num_envs)
        self.target_height = float(target_height)
        self.frame = float(frame)
        self.max_steps = max(1, int(round(episode_seconds / frame)))
        self.threads = int(threads)
        self.fuel = float(fuel)
        self.init_record = init if init is not None else AIHelicopterInit()
        self.fleet = HelicopterFleet(n, self.init_record)
        side = int(math.ceil(math.sqrt(n)))
        index = np.arange(n)
        self._pads = np.stack([30.0 * (index % side), np.zeros(n), 30.0 * (index // side)], axis=1)
        self._origin_height = resting_height(self.init_record)
        self._heading = np.zeros(n)
        self._start_state, self._start_pitch, self._start_roll = self._warm_start()

        self.single_observation_space = _box(-np.inf, np.inf, (len(OBSERVATION_NAMES),))
        self.single_action_space = _box(ACTION_LOW, ACTION_HIGH, (len(ACTION_NAMES),))
        self.observation_space = _box(-np.inf, np.inf, (n, len(OBSERVATION_NAMES)))
        self.action_space = _box(np.broadcast_to(ACTION_LOW, (n, 4)), np.broadcast_to(ACTION_HIGH, (n, 4)), (n, 4))
        self._np_random = np.random.default_rng()
        self._np_random_seed = -1
        self.closed = False
        self._steps = np.zeros(n, dtype=np.int64)
        self._ended = np.zeros(n, dtype=bool)
        self._attitudes = np.zeros((n, 3))

    @property
    def unwrapped(self):
        """The environment itself (no wrapper is applied)."""
        return self

    @property
    def np_random(self):
        """The ``numpy.random.Generator`` the start headings are drawn from."""
        return self._np_random

    @np_random.setter
    def np_random(self, generator):
        self._np_random = generator
        self._np_random_seed = -1

    @property
    def np_random_seed(self):
        """The seed ``np_random`` was made from by ``reset``, -1 if none was given."""
        return self._np_random_seed

    def reset(self, seed=None, options=None):
        """Re-initialises every aircraft and puts it level and still on its
        pad, engines running, at a heading drawn within 0.5 rad of world +x
        from ``np_random`` (seeded by ``seed`` when given). Returns ``(obs, info)``."""
        if seed is not None:
            self._np_random = np.random.default_rng(seed)
            self._np_random_seed = int(seed)
            self.action_space.seed(seed)
        n = self.num_envs
        self._heading = self._np_random.uniform(-0.5, 0.5, n)
        for i in range(n):
            self._place(i, self._heading[i])
        self.fleet.set_surface(0.0)
        self._steps[:] = 0
        self._ended[:] = False
        self._attitudes = self.fleet.attitudes()
        return self._observe(np.zeros((n, 3))), {"time": np.zeros(n)}

    def step(self, action):
        """Holds ``action`` (``(num_envs, 4)``) for one frame and advances
        every aircraft. Returns ``(obs, reward, terminated, truncated, info)``."""
        action = np.asarray(action, dtype=np.float64)
        if action.shape != (self.num_envs, 4):
            raise ValueError(f"action must have shape ({self.num_envs}, 4), got {action.shape}")
        if not np.all(np.isfinite(action)):
            raise ValueError("action must be finite")
        action = np.clip(action, ACTION_LOW, ACTION_HIGH)
        restart = self._ended.copy()
        self.fleet.set_controls(action[:, 0], action[:, 1], action[:, 2], action[:, 3])
        self.fleet.simulate(self.frame, self.threads)
        for i in np.flatnonzero(restart):
            self._restart(i)
        self.fleet.set_surface(np.zeros(self.num_envs))
        self._steps += 1
        self._steps[restart] = 0

        before = self._attitudes
        self._attitudes = self.fleet.attitudes()
        delta = self._attitudes - before
        delta[:, 0] = (delta[:, 0] + np.pi) % (2.0 * np.pi) - np.pi
        delta[restart] = 0.0
        obs = self._observe(delta / self.frame)

        o = obs.astype(np.float64)
        offset = np.hypot(o[:, 1], o[:, 2])
        tilt = np.hypot(o[:, 7], o[:, 8])
        reward = (np.exp(-(o[:, 0] / 2.0) ** 2) - 0.05 * np.linalg.norm(o[:, 3:6], axis=1) - 0.5 * tilt ** 2 -
                  0.1 * np.maximum(offset - 2.0, 0.0))
        terminated = ~restart & ((tilt > MAX_TILT) | (offset > MAX_OFFSET) | ~np.all(np.isfinite(o), axis=1))
        truncated = ~restart & ~terminated & (self._steps >= self.max_steps)
        reward[terminated] = -10.0
        reward[restart] = 0.0
        self._ended = terminated | truncated
        return obs, reward.astype(np.float32), terminated, truncated, {"time": self._steps * self.frame}

    def close(self):
        self.closed = True

    def _restart(self, i):
        """Aircraft i back at its warmed-up start on its pad, at a new
        heading."""
        heading = self._np_random.uniform(-0.5, 0.5)
        self._heading[i] = heading
        self._place(i, heading)

    def _warm_start(self):
        """The start every episode begins from, made on the first aircraft:
        re-initialised from the record, controls centred, fuelled and
        hot-started on the first pad heading world +x. Returns its snapshot
        and the pitch and roll it stands at on its gear."""
        model = self.fleet.model(0)
        model.init(self.init_record)
        for setter in (model.set_stick_x, model.set_stick_z, model.set_rudder, model.set_throttle):
            setter(0.0)
        model.set_fuel(self.fuel)
        model.init_hot_start(self._pads[0] + [0.0, self._origin_height, 0.0], 0.0, (0.0, 0.0, 0.0))
        return model.save_state(), model.get_pitch(), model.get_roll()

    def _place(self, i, heading):
        """Aircraft i made the warmed-up start again and moved to its pad at
        ``heading``, still, in the attitude the start stands in."""
        model = self.fleet.model(i)
        model.restore_state(self._start_state)
        model.set_position_state(self._pads[i] + [0.0, self._origin_height, 0.0], (0.0, 0.0, 0.0), heading,
                                 self._start_pitch, self._start_roll)

    def _observe(self, rates):
        pos = self.fleet.positions()
        vel = self.fleet.velocities()
        att = self._attitudes
        c, s = np.cos(self._heading), np.sin(self._heading)
        dx, dz = pos[:, 0] - self._pads[:, 0], pos[:, 2] - self._pads[:, 2]
        obs = np.empty((self.num_envs, len(OBSERVATION_NAMES)), dtype=np.float32)
        obs[:, 0] = pos[:, 1] - self._origin_height - self.target_height
        obs[:, 1] = dx * c - dz * s
        obs[:, 2] = dx * s + dz * c
        obs[:, 3] = vel[:, 0] * c - vel[:, 2] * s
        obs[:, 4] = vel[:, 1]
        obs[:, 5] = vel[:, 0] * s + vel[:, 2] * c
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
