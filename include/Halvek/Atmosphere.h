// The atmosphere new models take. Points to a built-in standard atmosphere
// (standard day, no wind, dry hard ground) until the host sets it.
//
// Lifetime rule. Every object that queries the air or the ground (a gear
// post, an airframe, a rotor, an engine, and so every flight model) copies
// sAtmosphere when it is constructed (a null sAtmosphere gives the built-in
// one) and from then on queries only its copy; a flight model gives all its
// parts the same one. Changing sAtmosphere later changes nothing for objects
// that exist: it reaches only objects built afterwards. A copy of an object
// keeps its source's atmosphere. AIAerodyneFM::setAtmosphere and
// AIHelicopterFM::setAtmosphere re-point a whole model, every part included;
// the parts' own `atmosphere` members (AIGearPost::setAtmosphere) re-point one
// part. An atmosphere must stay alive while any object holds it and is
// stepped: a host may delete it once every object holding it is destroyed or
// re-pointed. Only simulate, setFreeze (which may run one step) and a
// helicopter's initAirStart and initHotStart (their engine and rotor
// warm-up) query it; construction, copying, destruction, init, the other
// setters and the getters never do.
#pragma once

#include "Halvek/Export.h"
#include "Weather/IAtmosphere.h"

HALVEK_API extern Weather::IAtmosphere* sAtmosphere;

namespace Karvex {
// The built-in atmosphere sAtmosphere starts with; a host may restore it.
// It lives as long as the program.
HALVEK_API Weather::IAtmosphere* defaultAtmosphere();
// What a new object takes: sAtmosphere, or the built-in one if it is null.
inline Weather::IAtmosphere* currentAtmosphere() { return sAtmosphere ? sAtmosphere : defaultAtmosphere(); }
}  // namespace Karvex
