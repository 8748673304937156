// Symbol visibility of the base library. It is linked into the flight-model
// library whole, and its classes are part of what a host may use, so they
// keep default visibility in an otherwise hidden build.
#pragma once

#if defined(_WIN32)
#define HALVEK_API
#else
#define HALVEK_API __attribute__((visibility("default")))
#endif
