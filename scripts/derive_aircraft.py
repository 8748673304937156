#!/usr/bin/env python3
"""Writes the aircraft catalogue, data/aircraft/*.json, from published figures.

Each aircraft below is the set of figures its source publishes (masses,
dimensions, rotor, engine ratings, gear track and base); every other field of
its record is worked out from them by the rules of this file, the same rules
for every aircraft. data/aircraft/README.md states the rules for readers; this
file is what applies them. Run it after changing a figure or a rule:

    scripts/derive_aircraft.py            # rewrites data/aircraft/*.json
    scripts/derive_aircraft.py --check    # exit 1 if a file is not what the rules give
    scripts/derive_aircraft.py --report   # the derived figures, for the README

Only the standard library is used.
"""
import argparse
import json
import math
import os
import sys

G = 9.81
RHO0 = 1.225  # kg/m^3, sea level, standard day
T0 = 288.15  # K
LB = 0.45359237  # kg
FT = 0.3048  # m
SHP = 0.745699872  # kW per shaft horsepower
METRIC_HP = 0.73549875  # kW per metric horsepower

# The engine power table's temperature breakpoints (K, the air at sea level).
TABLE_TEMPERATURES = (243.0, 258.0, 288.0, 318.0)

# The library's default record, which the rules scale from where the real
# figure is not published (inertia of the drive train, airframe surfaces).
DEFAULT_HELI = {
    "max_mass": 12000.0,
    "blades_num": 6,
    "diam": 14.4,
    "blade_chord": 0.53,
    "rotor_inertia": 8300.0,
    "engine_inertia": 7715.0,
    "engines_num": 2,
    "drag_coef0": 0.76,
    "drag_coef90": 5.9,
    "drag_area": 3.7,
    "h_stab_lift_factor": 4.58,
    "v_stab_side_factor": 4.58,
    "h_stab_area": 2.94,
    "v_stab_area": 1.45,
    "fuel_coef": (2.045e-7, -0.0006328, 0.803),
    "rated_power": 1670.0,
    "rpm_coef": (-0.08639, 0.24277, 0.84175),
    "rpm_power_divisor": 9.1384,
}

# ---------------------------------------------------------------- published figures
#
# Units: kg, m, rev/min, kW. Heights are of the aircraft standing on its gear.

HELICOPTERS = [
    {
        "file": "as350b3.json",
        "name": "Airbus Helicopters AS350 B3 (H125)",
        "class": "light single-engine helicopter",
        "description": "Light single-engine utility helicopter: three-bladed Starflex main rotor, one Turbomeca "
        "Arriel 2B1 turboshaft, skid landing gear, six seats.",
        "source": "EASA type-certificate data sheet R.008 (AS 350 B3: maximum mass, engine, rotor speed "
        "limits); AS 350 B3 rotorcraft flight manual section 2 (main rotor 390 rpm in stabilised flight); "
        "Airbus Helicopters H125 technical data (dimensions, empty mass, fuel 540 l); Turbomeca Arriel 2B1 "
        "ratings (take-off 632 kW, maximum continuous 543 kW). The skid track is the published width over the skids; "
        "the 1.6 m between the cross tubes is an estimate: the sources give no figure for it.",
        "max_mass": 2250.0,
        "empty_mass": 1174.0,
        "fuel_capacity": 540.0 * 0.79,  # l of Jet A-1
        "blades_num": 3,
        "diam": 10.69,
        "rpm": 390.0,
        "blade_chord": 0.35,
        "tail_rotor_diam": 1.86,
        "engines_num": 1,
        "power_takeoff": 632.0,
        "power_continuous": 543.0,
        "power_emergency": 632.0,  # single engine: no one-engine-inoperative rating
        "sfc_takeoff": 0.345,  # kg/kWh
        "length": 10.93,
        "width": 1.87,
        "height": 3.14,
        "gear": "skids",
        "track": 2.28,
        "base": 1.60,
        "rotor_scheme": 0,
    },
    {
        "file": "aw139.json",
        "name": "Leonardo AW139",
        "class": "medium twin-engine helicopter",
        "description": "Medium twin-engine transport helicopter: five-bladed fully articulated main rotor, two "
        "Pratt & Whitney Canada PT6C-67C turboshafts, retractable tricycle gear, up to fifteen passengers.",
        "source": "EASA type-certificate data sheet R.006 (AW139: maximum mass 6400 kg, engines); Leonardo "
        "AW139 technical data (rotor 13.8 m with five blades, dimensions, empty mass, fuel 1588 l; the wheel "
        "track of 3.0 m and base of 4.37 m are estimates, the sources give none); Pratt & Whitney Canada PT6C-67C ratings (take-off 1142 kW, maximum continuous "
        "1045 kW, 2.5 min one engine inoperative 1252 kW). Rotor speed and blade chord are not in these sources: "
        "they follow from the tip-speed and blade-loading rules of data/aircraft/README.md.",
        "max_mass": 6400.0,
        "empty_mass": 3622.0,
        "fuel_capacity": 1588.0 * 0.79,
        "blades_num": 5,
        "diam": 13.8,
        "rpm": None,  # not in the sources: the tip-speed rule
        "blade_chord": None,  # not in the sources: the blade-loading rule
        "tail_rotor_diam": 2.70,
        "engines_num": 2,
        "power_takeoff": 1142.0,
        "power_continuous": 1045.0,
        "power_emergency": 1252.0,
        "sfc_takeoff": 0.30,
        "length": 13.77,
        "width": 2.26,
        "height": 3.72,
        "gear": "tricycle",
        "track": 3.00,
        "base": 4.37,
        "rotor_scheme": 0,
    },
    {
        "file": "mi17.json",
        "name": "Mil Mi-17 (Mi-8MT)",
        "class": "heavy twin-engine helicopter",
        "description": "Heavy twin-engine transport helicopter: five-bladed main rotor, two Klimov TV3-117MT "
        "turboshafts, fixed tricycle gear with twin nose wheels, up to thirty troops or 4 t of cargo.",
        "source": "Kazan Helicopters / Mil Moscow Helicopter Plant published data for the Mi-8MT (Mi-17): "
        "maximum take-off mass 13 000 kg, normal take-off mass 11 100 kg, hover ceiling out of ground "
        "effect 1760 m, TV3-117MT take-off rating 1900 hp (metric), nominal 1700 hp; rotor 21.29 m, "
        "five blades, 192 rpm, fuselage 18.3 m by 2.5 m, empty mass 7100 kg, internal fuel 2615 l, "
        "wheel track 4.51 m and base 4.26 m.",
        "max_mass": 13000.0,
        "empty_mass": 7100.0,
        "fuel_capacity": 2615.0 * 0.775,  # l of TS-1
        "blades_num": 5,
        "diam": 21.29,
        "rpm": 192.0,
        "blade_chord": 0.52,
        "tail_rotor_diam": 3.91,
        "engines_num": 2,
        "power_takeoff": 1900.0 * METRIC_HP,
        "power_continuous": 1700.0 * METRIC_HP,
        "power_emergency": 2200.0 * METRIC_HP,  # one engine inoperative
        "sfc_takeoff": 0.31,
        "length": 18.3,
        "width": 2.5,
        "height": 4.76,
        "gear": "tricycle",
        "track": 4.51,
        "base": 4.26,
        "rotor_scheme": 0,
        # Hover ceiling out of ground effect, standard day, at the mass given.
        "hover_ceiling_oge": (1760.0, 11100.0),
    },
    {
        "file": "ch47a.json",
        "name": "Boeing Vertol CH-47A Chinook",
        "class": "tandem-rotor transport helicopter",
        "description": "Tandem-rotor medium-lift transport helicopter: two three-bladed rotors turning in "
        "opposite directions, two Lycoming T55-L-7 turboshafts driving both, fixed four-leg gear, rear "
        "loading ramp.",
        "source": "Vertipedia (Vertical Flight Society) CH-47A record: maximum take-off mass 14 969 kg (33 000 "
        "lb), empty mass 8134 kg, airframe 15.54 m by 3.78 m by 5.65 m, gear base 7.87 m, hover ceiling in "
        "ground effect 579 m; Boeing Vertol CH-47 familiarization manual (T55-L-7, 2650 shp); US Army "
        "CH-47A operator's data (rotors 59 ft 1.25 in, three blades of 25.25 in chord, 230 rpm, hubs "
        "39 ft 2 in apart, fuel 621 US gal, wheel tracks 10 ft 6 in forward and 11 ft 2 in aft).",
        "max_mass": 14969.0,
        "empty_mass": 8134.0,
        "fuel_capacity": 621.0 * 3.785411784 * 0.80,  # US gal of JP-4
        "blades_num": 3,
        "diam": 18.03,
        "rpm": 230.0,
        "blade_chord": 25.25 * 0.0254,
        "hub_separation": (39.0 + 2.0 / 12.0) * FT,
        "engines_num": 2,
        "power_takeoff": 2650.0 * SHP,
        "power_continuous": 2300.0 * SHP,
        "power_emergency": 2650.0 * SHP,
        "sfc_takeoff": 0.37,
        "length": 15.54,
        "width": 3.78,
        "height": 5.65,
        "gear": "four-leg",
        "track": 11.167 * FT,  # aft legs
        "support_track": 10.5 * FT,  # forward legs
        "base": 7.87,
        "rotor_scheme": 2,
        # Hover ceiling in ground effect, standard day, at the mass given.
        "hover_ceiling_ige": (579.0, 14969.0),
    },
]

AERODYNES = [
    {
        "file": "c172s.json",
        "name": "Cessna 172S Skyhawk SP",
        "class": "light single-engine aeroplane, tricycle gear",
        "description": "Four-seat high-wing light aeroplane with fixed tricycle gear (spring-steel main legs, "
        "oleo nose leg) and one 180 hp Lycoming IO-360-L2A.",
        "source": "FAA type-certificate data sheet 3A12 (172S: maximum mass 2550 lb, fuel 56 US gal); Cessna "
        "172S pilot's operating handbook, section 1 and 6 (dimensions 8.28 m by 11.00 m by 2.72 m, empty "
        "mass 1663 lb, main wheel track 8 ft 4 in, wheel base 5 ft 5 in).",
        "max_mass": 2550.0 * LB,
        "empty_mass": 1663.0 * LB,
        "fuel_capacity": 56.0 * 3.785411784 * 0.72,  # US gal of avgas
        "length": 8.28,
        "span": 11.0,
        "height": 2.72,
        "track": (8.0 + 4.0 / 12.0) * FT,
        "base": (5.0 + 5.0 / 12.0) * FT,
        "cg_height": 1.05,
        "radii": (0.248, 0.338, 0.393),  # single piston engine aeroplanes
    },
    {
        "file": "b737-800.json",
        "name": "Boeing 737-800",
        "class": "heavy twin-jet airliner, tricycle gear",
        "description": "Narrow-body twin-jet airliner: twin-wheel main legs under the wing roots and a "
        "twin-wheel steerable nose leg (one leg, so the model's support gear is single).",
        "source": "Boeing, 737 Airplane Characteristics for Airport Planning, D6-58325-6 (737-800: maximum "
        "take-off mass 79 016 kg, operating empty mass 41 413 kg, fuel 26 020 l, length 39.47 m, span "
        "35.79 m, height 12.55 m, main gear track 5.72 m, wheel base 15.60 m).",
        "max_mass": 79016.0,
        "empty_mass": 41413.0,
        "fuel_capacity": 26020.0 * 0.803,
        "length": 39.47,
        "span": 35.79,
        "height": 12.55,
        "track": 5.72,
        "base": 15.60,
        "cg_height": 2.6,
        "radii": (0.246, 0.380, 0.444),  # twin-jet transports
    },
]

# ---------------------------------------------------------------- rules


def sig(x, digits=4):
    """x rounded to `digits` significant digits: the files hold derived
    figures, not the noise of the arithmetic."""
    if x == 0 or not math.isfinite(x):
        return x
    return float(f"{x:.{digits}g}")


def vec(v, digits=4):
    return [sig(c, digits) for c in v]


def operating_mass(a):
    # Inertia, gear springs: the mean of empty and maximum mass, the mass the
    # library sizes the gear for.
    return 0.5 * (a["empty_mass"] + a["max_mass"])


def stroke(max_mass):
    """Main strut stroke: 0.1 m for a tonne, growing with the cube root of
    the mass (strokes scale with the length of the aircraft)."""
    return 0.1 * (max_mass / 1000.0) ** (1.0 / 3.0)


TIP_BACK = math.radians(20.0)


def main_gear_x(cg_height):
    """Main wheels behind the mass centre so that the line from the contact
    point to the mass centre leans 20 deg aft of the vertical: the design
    rule for tricycle gear is at least 15 deg, and 20 keeps a firm landing
    that pitches the nose up from tipping the aircraft onto its tail."""
    return -cg_height * math.tan(TIP_BACK)


def pressure_ratio(h_m):
    return (1.0 - 0.0065 * h_m / T0) ** 5.2559


def lapse(h_km, t_sl):
    """Power available relative to the sea-level standard-day rating, with
    sea-level air at t_sl: at a fixed turbine temperature limit the shaft
    power follows the inlet pressure and falls with the inlet temperature
    as (T/T0)^-1.5, the usual law for turboshafts (about 0.5 % a kelvin at
    sea level, 23 % lost at 3 km on a standard day)."""
    t = t_sl - 6.5 * h_km
    return pressure_ratio(1000.0 * h_km) * (t / T0) ** -1.5


def fit_quadratic(xs, ys):
    """Least-squares a*x^2 + b*x + c through the points."""
    n = len(xs)
    s = [sum(x**k for x in xs) for k in range(5)]
    t = [sum(y * x**k for x, y in zip(xs, ys)) for k in range(3)]
    m = [[s[4], s[3], s[2]], [s[3], s[2], s[1]], [s[2], s[1], n]]
    r = [t[2], t[1], t[0]]
    # Gaussian elimination on the 3x3 normal equations.
    for i in range(3):
        p = max(range(i, 3), key=lambda k: abs(m[k][i]))
        m[i], m[p] = m[p], m[i]
        r[i], r[p] = r[p], r[i]
        for k in range(i + 1, 3):
            f = m[k][i] / m[i][i]
            for j in range(i, 3):
                m[k][j] -= f * m[i][j]
            r[k] -= f * r[i]
    x = [0.0, 0.0, 0.0]
    for i in (2, 1, 0):
        x[i] = (r[i] - sum(m[i][j] * x[j] for j in range(i + 1, 3))) / m[i][i]
    return x


def power_table(p_takeoff):
    """One row per breakpoint temperature: P(h) = p_takeoff * lapse(h, T),
    fitted over 0 to 6 km, the range where the model uses the quadratic
    (above 6 km it follows the tangent)."""
    hs = [0.25 * i for i in range(25)]
    rows = []
    for t in TABLE_TEMPERATURES:
        a, b, c = fit_quadratic(hs, [p_takeoff * lapse(h, t) for h in hs])
        rows.append([sig(a, 5), sig(b, 5), sig(c, 5)])
    return rows


def fuel_coef(p_takeoff, sfc_takeoff):
    """The default curve's shape over the fraction of the rated power,
    scaled so that it gives the engine's published consumption at its
    take-off rating."""
    f0, f1, f2 = DEFAULT_HELI["fuel_coef"]
    k = DEFAULT_HELI["rated_power"] / p_takeoff
    g0, g1, g2 = f0 * k * k, f1 * k, f2
    at_rating = g0 * p_takeoff**2 + g1 * p_takeoff + g2
    s = sfc_takeoff / at_rating
    return [sig(g0 * s, 5), sig(g1 * s, 5), sig(g2 * s, 5)]


# The blade-element rotor of the library, in hover in still air (no
# airspeed: the flow is axial), at its nominal speed.
LIFT_SLOPE = 0.08 / 0.017453292519943295


def rotor_hover(r, pitch, thrust_factor, rho=RHO0, omega_ratio=1.0):
    """Thrust (N, one rotor) and shaft power (W, one rotor) at a pitch, from
    the library's blade element and momentum balance."""
    R = r["diam"] / 2.0
    U = R * r["rpm"] * math.pi / 30.0 * omega_ratio
    A = math.pi * r["diam"] ** 2 / 4.0
    n, c = r["blades_num"], r["blade_chord"]
    v = 11.0
    T = Q = 0.0
    for _ in range(400):
        phi = math.atan(-v / U)
        q = 0.5 * rho * (U * U + v * v)
        alpha = phi + pitch
        cl = LIFT_SLOPE * alpha
        cd = 0.0087 - 0.0216 * alpha + 0.4 * alpha * alpha
        L = 0.5 * cl * n * q * R * c * thrust_factor
        D = 0.5 * cd * n * q * R * c
        T = L
        Q = R * (D * math.cos(phi) - L * math.sin(phi))
        vi = math.sqrt(max(T, 0.0) / (2.0 * rho * A))
        if abs(vi - v) < 1e-9:
            break
        v = 0.5 * (v + vi)
    return T, Q * U / R


FULL_PITCH = math.radians(18.0)
BLADE_LOADING_LIMIT = 0.13


def thrust_factor(r):
    """The rotor at full collective (18 deg) in a sea-level hover lifts what
    a real rotor lifts at its blade-loading limit, C_T/sigma = 0.13, where
    its blades begin to stall: T = 0.13 sigma rho A (Omega R)^2."""
    R = r["diam"] / 2.0
    U = R * r["rpm"] * math.pi / 30.0
    A = math.pi * R * R
    sigma = r["blades_num"] * r["blade_chord"] / (math.pi * R)
    target = BLADE_LOADING_LIMIT * sigma * RHO0 * A * U * U
    lo, hi = 0.01, 5.0
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        if rotor_hover(r, FULL_PITCH, mid)[0] < target:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def box_radii(length, width, height):
    """Radii of gyration of a uniform box (roll, yaw, pitch), scaled by 0.65:
    a helicopter's mass gathers near its mass centre (engines, gearbox,
    rotor hub, fuel), and 0.65 brings the box to the published inertias of
    helicopters of this layout (UH-60A: 0.73, 0.58 and 0.59 of its box)."""
    k = 0.65 / math.sqrt(12.0)
    return (k * math.hypot(width, height), k * math.hypot(length, width), k * math.hypot(length, height))


TIP_SPEED = 215.0  # m/s
DESIGN_BLADE_LOADING = 0.08


def complete_rotor(a):
    """Rotor figures a source leaves out. Rotor speed: a tip speed of
    215 m/s, the middle of what rotors in service run at. Chord: the
    solidity at which the maximum mass loads the blades to C_T/sigma = 0.08
    in a sea-level hover, the usual design point (the limit where they
    stall lies near 0.13)."""
    a = dict(a)
    R = a["diam"] / 2.0
    if a["rpm"] is None:
        a["rpm"] = TIP_SPEED / R * 30.0 / math.pi
    if a["blade_chord"] is None:
        U = R * a["rpm"] * math.pi / 30.0
        rotors = 2 if a["rotor_scheme"] == 2 else 1
        ct = a["max_mass"] * G / rotors / (RHO0 * math.pi * R * R * U * U)
        sigma = ct / DESIGN_BLADE_LOADING
        a["blade_chord"] = sigma * math.pi * R / a["blades_num"]
    return a


def helicopter(a):
    a = complete_rotor(a)
    m_op = operating_mass(a)
    height = a["height"]
    cg_height = 0.42 * height  # mass centre over the ground, the usual 40-45 % of the height to the rotor head
    hub_height = 0.93 * height  # the hub just below the top of the head
    kr = box_radii(a["length"], a["width"], height)
    inertia = [m_op * k * k for k in kr]

    tandem = a["rotor_scheme"] == 2
    if tandem:
        # Hubs either side of the mass centre; the aft one sits higher on
        # its pylon (the fuselage's full height against the forward 85 %).
        half = a["hub_separation"] / 2.0
        rotor_pos = (half, 0.85 * hub_height - cg_height)
        tail = (-half, hub_height - cg_height, 0.0)
    else:
        rotor_pos = (0.0, hub_height - cg_height)
        # The tail surfaces at the tail rotor: one main rotor radius plus one
        # tail rotor radius, and 5 % for clearance, behind the shaft.
        tail_x = -(a["diam"] / 2.0 + 1.05 * a["tail_rotor_diam"] / 2.0)
        tail = (tail_x, 0.35 * (hub_height - cg_height), 0.0)

    s_main = stroke(a["max_mass"])
    if a["gear"] == "skids":
        # Four contact points: the rear cross tube as the main legs, the
        # front one as a pair of support legs.
        xm = main_gear_x(cg_height)
        main = (xm, -cg_height, -a["track"] / 2.0)
        support = (xm + a["base"], -cg_height, -a["track"] / 2.0)
        s_support = s_main
        gear_type = 0
    elif a["gear"] == "four-leg":
        # Braked main legs aft, castoring support pair forward, the mass
        # centre between them in proportion to the published base.
        xm = -0.45 * a["base"]
        main = (xm, -cg_height, -a["track"] / 2.0)
        support = (xm + a["base"], -cg_height, -a["support_track"] / 2.0)
        s_support = s_main
        gear_type = 2
    else:
        xm = main_gear_x(cg_height)
        main = (xm, -cg_height, -a["track"] / 2.0)
        support = (xm + a["base"], -cg_height, 0.0)
        s_support = 0.8 * s_main
        gear_type = 2

    tf = thrust_factor(a)
    rotor_inertia = DEFAULT_HELI["rotor_inertia"] * (a["blades_num"] * a["blade_chord"] * (a["diam"] / 2.0) ** 3) / (
        DEFAULT_HELI["blades_num"] * DEFAULT_HELI["blade_chord"] * (DEFAULT_HELI["diam"] / 2.0) ** 3
    )
    # The drive train's share in the default record's proportion: per engine
    # 0.93 of the rotor's inertia for two engines, the same total for any count.
    engine_inertia = rotor_inertia * DEFAULT_HELI["engine_inertia"] / DEFAULT_HELI["rotor_inertia"] * (
        DEFAULT_HELI["engines_num"] / a["engines_num"]
    )
    # Airframe drag and surfaces grow with the airframe's frontal and side
    # areas, as the square of its size, that is the 2/3 power of the mass.
    area = (a["max_mass"] / DEFAULT_HELI["max_mass"]) ** (2.0 / 3.0)

    rec = {
        "format": "tobrin-aircraft/1",
        "kind": "helicopter",
        "name": a["name"],
        "description": a["description"],
        "source": a["source"],
        "fuel_capacity": sig(a["fuel_capacity"]),
        "empty_mass": a["empty_mass"],
        "max_mass": a["max_mass"],
        "mass_center_x": 0.0,
        "mass_center_y": 0.0,
        "moment_of_inertia": vec(inertia, 3),
        "main_gear_pos_l": vec(main),
        "support_gear_pos_l": vec(support),
        "main_strut_length": sig(s_main, 3),
        "support_strut_length": sig(s_support, 3),
        "gear_type": gear_type,
        "blades_num": a["blades_num"],
        "diam": a["diam"],
        "rpm": sig(a["rpm"]),
        "rotor_inertia": sig(rotor_inertia, 3),
        "engine_inertia": sig(engine_inertia, 3),
        "blade_chord": sig(a["blade_chord"]),
        "thrust_factor": sig(tf),
        "power_limit": [sig(a["power_continuous"]), sig(a["power_takeoff"]), sig(a["power_emergency"])],
        "power_table": power_table(a["power_takeoff"]),
        "fuel_coef": fuel_coef(a["power_takeoff"], a["sfc_takeoff"]),
        "rpm_coef": list(DEFAULT_HELI["rpm_coef"]),
        "rpm_power_divisor": DEFAULT_HELI["rpm_power_divisor"],
        "drag_coef0": DEFAULT_HELI["drag_coef0"],
        "drag_coef90": DEFAULT_HELI["drag_coef90"],
        "drag_area": sig(DEFAULT_HELI["drag_area"] * area, 3),
        "tail_pos_l": vec(tail),
        "h_stab_lift_factor": DEFAULT_HELI["h_stab_lift_factor"],
        "v_stab_side_factor": DEFAULT_HELI["v_stab_side_factor"],
        "h_stab_area": sig(DEFAULT_HELI["h_stab_area"] * area, 3),
        "v_stab_area": sig(DEFAULT_HELI["v_stab_area"] * area, 3),
        "rotor_scheme": a["rotor_scheme"],
        "rotor_pos_x": sig(rotor_pos[0]),
        "rotor_pos_y": sig(rotor_pos[1]),
        "engines_num": a["engines_num"],
        "apu_rpm_delay": 0.0,
    }
    return rec


def aerodyne(a):
    m_op = operating_mass(a)
    cg = a["cg_height"]
    rx, ry, rz = a["radii"]
    e = 0.5 * (a["span"] + a["length"])
    # Roskam's radii of gyration for the class: roll over the half span,
    # pitch over the half length, yaw over the half mean of both. The body's
    # axes are x forward (roll), y up (yaw), z right (pitch).
    inertia = (m_op * (rx * a["span"] / 2) ** 2, m_op * (rz * e / 2) ** 2, m_op * (ry * a["length"] / 2) ** 2)
    xm = main_gear_x(cg)
    s_main = stroke(a["max_mass"])
    return {
        "format": "tobrin-aircraft/1",
        "kind": "aerodyne",
        "name": a["name"],
        "description": a["description"],
        "source": a["source"],
        "fuel_capacity": sig(a["fuel_capacity"]),
        "empty_mass": sig(a["empty_mass"], 5),
        "max_mass": sig(a["max_mass"], 5),
        "mass_center_x": 0.0,
        "mass_center_y": 0.0,
        "moment_of_inertia": vec(inertia, 3),
        "main_gear_pos_l": vec((xm, -cg, -a["track"] / 2.0)),
        "support_gear_pos_l": vec((xm + a["base"], -cg, 0.0)),
        "main_strut_length": sig(s_main, 3),
        "support_strut_length": sig(0.8 * s_main, 3),
        "gear_type": 2,
    }


# ---------------------------------------------------------------- output

def render(rec):
    # One field a line, tables one row a line: a file people read and diff.
    lines = []
    for k, v in rec.items():
        if isinstance(v, list) and v and isinstance(v[0], list):
            rows = ",\n    ".join(json.dumps(r) for r in v)
            lines.append(f'  "{k}": [\n    {rows}\n  ]')
        else:
            lines.append(f"  {json.dumps(k)}: {json.dumps(v, ensure_ascii=False)}")
    return "{\n" + ",\n".join(lines) + "\n}\n"


def report(figures, rec):
    out = [rec["name"]]
    m = figures["max_mass"]
    out.append(f"  max mass {m:.0f} kg, empty {figures['empty_mass']:.0f} kg, fuel {rec['fuel_capacity']:.0f} kg")
    if rec["kind"] == "helicopter":
        R = rec["diam"] / 2
        U = R * rec["rpm"] * math.pi / 30
        rotors = 2 if rec["rotor_scheme"] == 2 else 1
        A = math.pi * R * R * rotors
        tf = rec["thrust_factor"]
        Tmax = rotor_hover(figures, FULL_PITCH, tf)[0] * rotors
        # Hover power at the maximum mass: the pitch whose thrust carries it.
        lo, hi = 0.0, FULL_PITCH
        for _ in range(60):
            mid = 0.5 * (lo + hi)
            if rotor_hover(figures, mid, tf)[0] * rotors < m * G:
                lo = mid
            else:
                hi = mid
        T, P = rotor_hover(figures, lo, tf)
        share = 0.85 * 0.98 if rec["rotor_scheme"] == 0 else 0.98
        p_engines = P * rotors / share / 1000
        installed = rec["engines_num"] * rec["power_limit"][1]
        out.append(
            f"  tip speed {U:.0f} m/s, disc loading {m * G / A:.0f} N/m^2, thrust factor {tf:.4g}, "
            f"full-collective thrust {Tmax / (m * G):.2f} of the max weight"
        )
        out.append(
            f"  hover at max mass: pitch {math.degrees(lo):.1f} deg (collective {(math.degrees(lo) - 3) / 15:.2f}), "
            f"engine power {p_engines:.0f} kW of {installed:.0f} kW installed"
        )
    return "\n".join(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--check", action="store_true", help="exit 1 if a file differs from what the rules give")
    p.add_argument("--report", action="store_true", help="print the derived figures")
    p.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "aircraft"))
    args = p.parse_args()
    stale = []
    for figures, make in [(complete_rotor(h), helicopter) for h in HELICOPTERS] + [(a, aerodyne) for a in AERODYNES]:
        rec = make(figures)
        text = render(rec)
        path = os.path.join(args.out, figures["file"])
        if args.report:
            print(report(figures, rec))
        if args.check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        elif not args.report:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if stale:
        print("not what scripts/derive_aircraft.py gives: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
