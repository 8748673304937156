// Builds against the installed companion library (aircraft files) only.
#include <Tobrin/AircraftFile.h>

#include <cstdio>
#include <cstring>

int main() {
    using namespace Karvex::Tobrin;
    AIHelicopterInit r;
    r.diam = 12.345678901234567;
    const AIHelicopterInit back = parseHelicopterInit(toJson(r));
    bool refused = false;
    try {
        parseAerodyneInit(toJson(r));
    } catch (const AircraftFileError&) {
        refused = true;
    }
    const bool ok = std::memcmp(&back.diam, &r.diam, sizeof r.diam) == 0 && refused;  // the same bits
    std::printf("consumer-files: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
