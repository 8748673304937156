// Every public header of the library and of the base layer it runs on.
#pragma once

#include "Halvek/Angles.h"
#include "Halvek/Atmosphere.h"
#include "Halvek/DynamicBody.h"
#include "Halvek/DynamicState.h"
#include "Halvek/Randomizer.h"
#include "Math/Matrix.h"
#include "Math/Vector.h"
#include "Weather/IAtmosphere.h"
#include "Weather/StandardAtmosphere.h"

#include "Tobrin/AttitudeMatrix.h"
#include "Tobrin/Optimizable.h"
#include "Tobrin/AIGearPost.h"
#include "Tobrin/AIAerodyneFM.h"
#include "Tobrin/AIHAirplane.h"
#include "Tobrin/AIRotor.h"
#include "Tobrin/AITurboshaft.h"
#include "Tobrin/AIHelicopterFM.h"
#include "Tobrin/ModelFleet.h"
#include "Tobrin/AerodyneFleet.h"
#include "Tobrin/HelicopterFleet.h"
