// Export and calling-convention macros for the stand-in libraries in sim/:
// the one header outside platform/ that knows which build it is in.
#pragma once

#ifdef _WIN32
#define SIM_EXPORT extern "C" __declspec(dllexport)
// The outside components' convention: __stdcall (WINAPI) on Windows.
#define SIM_STDCALL __attribute__((__stdcall__))
#else
#define SIM_EXPORT extern "C" __attribute__((visibility("default")))
#define SIM_STDCALL
#endif
