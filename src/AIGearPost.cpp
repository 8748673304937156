#include "Tobrin/AIGearPost.h"

#include <cmath>

#include "Halvek/Atmosphere.h"
#include "kernel/Kernel.h"

namespace Karvex {
namespace Tobrin {

using Vec = Math::Vector<3, double>;

AIGearPost::AIGearPost(DynamicBody* b)
    : body(b),
      pos_l(),
      strutTop_l(0.0, 0.1, 0.0),
      springPreload(0.0),
      springStiffness(0.0),
      springExponent(1.0),
      damping(0.0),
      wheelRadius(0.3),
      yawLim(0.0f),
      selfAttitude(false),
      force_l(),
      strutLength(0.1),
      strutCompression(0.0),
      wheelSpeed(0.0),
      wheelPhase(0.0),
      contactFlag(false),
      staticHold(false),
      holdOffsetX(0.0),
      holdOffsetZ(0.0),
      relativeYaw(0.0f),
      reverseTravel(0.0),
      randomizer(),
      wheelBrake(false),
      wheelIntegrity(1.0),
      surfaceHeight(0.0),
      surfaceNormal_w(0.0, 1.0, 0.0),
      surfaceVelocity_w(),
      normalForce(0.0),
      steeringCmd(0.0),
      atmosphere_(currentAtmosphere()) {}

AIGearPost::AIGearPost(DynamicBody* b, const AIGearPostInit& p) : AIGearPost(b) { init(p); }

AIGearPost::~AIGearPost() = default;

void AIGearPost::init(const AIGearPostInit& p) {
    pos_l = p.pos_l;
    strutLength = p.strutLength;
    springPreload = p.springPreload;
    springStiffness = p.springStiffness;
    springExponent = p.springExponent;
    damping = p.damping;
    wheelRadius = p.wheelRadius;
    strutTop_l = Vec(pos_l.x, pos_l.y + strutLength, pos_l.z);
}

void AIGearPost::setYawLim(float lim) {
    float v = (lim < 3.1415927f) ? lim : 3.1415927f;
    yawLim = (v < 0.0f) ? 0.0f : v;
}

void AIGearPost::setRelativeYaw(float r) {
    float v = yawLim * r;
    v = (v < yawLim) ? v : yawLim;
    relativeYaw = (-yawLim > v) ? -yawLim : v;
}

AIGearPostInit AIGearPost::getAIGearPostState() const {
    AIGearPostInit p;
    p.pos_l = pos_l;
    p.strutLength = strutLength;
    p.springPreload = springPreload;
    p.springStiffness = springStiffness;
    p.springExponent = springExponent;
    p.damping = damping;
    p.wheelRadius = wheelRadius;
    return p;
}

void AIGearPost::applyForces() { detail::Kernel::applyPostForces(*this); }

}  // namespace Tobrin
}  // namespace Karvex
