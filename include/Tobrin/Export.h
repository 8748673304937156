// Symbol visibility of the library: everything is hidden unless marked.
#pragma once

#if defined(_WIN32)
#define TOBRIN_API
#else
#define TOBRIN_API __attribute__((visibility("default")))
#endif
