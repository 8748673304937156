// The atmosphere the models query. Points to a built-in standard atmosphere
// (standard day, no wind, dry hard ground) until the host sets it; it must
// point to a live atmosphere whenever a model is constructed or stepped.
// Airframe, rotor and engines copy it when they are constructed, the gear
// posts read it at every contact step.
#pragma once

#include "Halvek/Export.h"
#include "Weather/IAtmosphere.h"

HALVEK_API extern Weather::IAtmosphere* sAtmosphere;

namespace Karvex {
// The built-in atmosphere sAtmosphere starts with; a host may restore it.
HALVEK_API Weather::IAtmosphere* defaultAtmosphere();
}  // namespace Karvex
