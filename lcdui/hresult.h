// Result codes of the LCD kit, with the values Windows gives them. The kit
// never includes <windows.h>, so it carries its own copies.
#pragma once

#include <cstdint>

namespace Murmurel {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

}  // namespace Murmurel
