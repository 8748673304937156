// tobrin-fleet N [--seconds S] [--threads T] [--quiet]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FleetApi.h"

int main(int argc, char** argv) {
    TobrinSim::FleetOptions o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--seconds") == 0 && i + 1 < argc) {
            o.seconds = std::atof(argv[++i]);
        } else if (std::strcmp(a, "--threads") == 0 && i + 1 < argc) {
            o.threads = std::atoi(argv[++i]);
        } else if (std::strcmp(a, "--quiet") == 0) {
            o.quiet = true;
        } else if (a[0] != '-') {
            o.aircraft = std::atoi(a);
        } else {
            std::fprintf(stderr, "usage: %s N [--seconds S] [--threads T] [--quiet]\n", argv[0]);
            return 2;
        }
    }
    return TobrinSim::runFleet(o);
}
