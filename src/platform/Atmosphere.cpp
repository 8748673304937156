#include "Halvek/Atmosphere.h"

#include "Weather/StandardAtmosphere.h"

namespace {
// Constant-initialised (constexpr constructor), so sAtmosphere is valid even
// for models that a host constructs during its own static initialisation.
Weather::StandardAtmosphere gBuiltInAtmosphere;
}  // namespace

Weather::IAtmosphere* sAtmosphere = &gBuiltInAtmosphere;

namespace Karvex {
Weather::IAtmosphere* defaultAtmosphere() { return &gBuiltInAtmosphere; }
}  // namespace Karvex
