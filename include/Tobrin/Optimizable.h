// The fixed-step scheduler lives in the platform layer; this path keeps
// working for hosts that include it from the models' folder.
#pragma once

#include "Halvek/Optimizable.h"
