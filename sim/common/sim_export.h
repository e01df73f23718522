// The export macro for the stand-in libraries in sim/: the one header
// outside platform/ that knows which build it is in. Their calling
// convention, OUTSIDE_CALL, is the components' own (platform/).
#pragma once

#include "platform/outside_components.h"

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif
