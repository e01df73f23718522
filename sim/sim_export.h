// Export macros for the stand-in libraries in sim/. The components they
// stand in for use __stdcall on 32-bit Windows and the C convention on
// Linux; the control functions for tests use the C convention on both.
#pragma once

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
#define SIM_STDCALL __stdcall
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#define SIM_STDCALL
#endif
