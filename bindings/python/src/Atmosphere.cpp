// Standard atmospheres: the built-in one that every model reads unless it is
// pointed elsewhere (a Python host sets its wind and its hot or cold day
// there; it lives as long as the process), and ones of a host's own, which
// the models pointed at them keep alive (see Models.cpp).
#include <pybind11/pybind11.h>

#include "Convert.h"
#include "Halvek/Atmosphere.h"
#include "Module.h"
#include "Weather/StandardAtmosphere.h"

namespace py = pybind11;
using Weather::StandardAtmosphere;

namespace tobrin_py {

void defineAtmosphere(py::module_& m) {
    py::class_<StandardAtmosphere>(
        m, "StandardAtmosphere",
        "The international standard atmosphere with a temperature offset, a wind and a surface category. World "
        "axes, y up; heights are world y, m. StandardAtmosphere() makes one of its own (standard day, no wind) "
        "for models pointed at it with set_atmosphere; tobrin.atmosphere() is the built-in one.")
        .def(py::init<>())
        .def(
            "set_temperature_offset",
            [](StandardAtmosphere& a, double dt) {
                if (!a.setTemperatureOffset(dt))
                    throw py::value_error("temperature offset is not finite");
            },
            py::arg("dt"),
            "Temperature difference from the standard day, K (+15 for ISA+15), limited to +-100 K. ValueError for "
            "a NaN or an infinity (nothing changes).")
        .def("get_temperature_offset", &StandardAtmosphere::getTemperatureOffset)
        .def(
            "set_wind",
            [](StandardAtmosphere& a, const Vec3& wind_w) {
                if (!a.setWind(wind_w))
                    throw py::value_error("wind is not finite");
            },
            py::arg("wind_w"),
            "Constant wind, world axes, m/s, the way the air moves: (0, 0, 4) blows toward +z. A speed above 100 m/s "
            "is limited to it in the same direction; ValueError for a NaN or an infinity (nothing changes).")
        .def(
            "set_wind_profile",
            [](StandardAtmosphere& a, const Vec3& wind_w, double referenceHeight, double exponent) {
                if (!a.setWindProfile(wind_w, referenceHeight, exponent))
                    throw py::value_error("wind profile is not finite");
            },
            py::arg("wind_w"), py::arg("reference_height"), py::arg("exponent"),
            "Wind growing with height above ground: wind_w * (h / reference_height)^exponent, m/s, zero at the "
            "ground, never above 100 m/s (typical: 10 m, 1/7). wind_w is limited as by set_wind, reference_height "
            "to 10000 m (not positive: 10 m), exponent to 0..1. ValueError for a NaN or an infinity (nothing "
            "changes).")
        .def("get_wind", &StandardAtmosphere::getWind, "The wind set, world axes, m/s.")
        .def("set_surface_category", &StandardAtmosphere::setSurfaceCategory, py::arg("category"))
        .def(
            "get_air_state",
            [](const StandardAtmosphere& a, const Vec3& point_w) {
                double p = 0.0, t = 0.0, c = 0.0, rho = 0.0;
                a.getAirState(point_w, &p, &t, &c, &rho);
                return py::make_tuple(p, t, c, rho);
            },
            py::arg("point_w"), "(pressure Pa, temperature K, speed of sound m/s, density kg/m^3) at a world point.")
        .def("get_wind_velocity", &StandardAtmosphere::getWindVelocity, py::arg("point_w"),
             py::arg("height_above_ground"), "Wind at a world point, world axes, m/s.");

    m.def(
        "atmosphere",
        []() -> StandardAtmosphere& { return *dynamic_cast<StandardAtmosphere*>(Karvex::defaultAtmosphere()); },
        py::return_value_policy::reference,
        "The built-in standard atmosphere every model reads: set its wind and temperature offset here. Changes reach "
        "every model at once; do not change it while a fleet's simulate runs in another thread.");
}

}  // namespace tobrin_py
