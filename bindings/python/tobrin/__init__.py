"""Tobrin: simplified flight models for computer-controlled aircraft.

The C++ models mirrored one to one in snake_case (``AIHelicopterFM``,
``AIAerodyneFM`` and their records), and vectorised fleets over numpy arrays
(``HelicopterFleet``, ``AerodyneFleet``). ``tobrin.env`` holds a hover task
for learning controllers.

Units are SI (m, s, kg, N, rad). World axes: x and z horizontal, y up. Body
axes: x forward, y up, z right. Vectors are 3-tuples; anything with three
numbers (a list, a numpy array) is accepted.
"""

from ._tobrin import *  # noqa: F401,F403
from ._tobrin import __version__  # noqa: F401
from . import env  # noqa: F401

__all__ = [name for name in dir() if not name.startswith("_") and name != "env"] + ["env"]
