// Builds against the installed headers and library only.
#include <Tobrin/Tobrin.h>

#include <cmath>
#include <cstdio>

int main() {
    Karvex::DynamicBody body(0.006);
    Karvex::Tobrin::AIGearPost post(&body);
    post.simulate(0.006);
    const bool ok = sAtmosphere != nullptr && std::isfinite(post.getWheelRotationPhase());
    std::printf("consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
