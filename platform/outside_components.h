// What the two outside components (TeamSpeak's remote-control library and
// the LCD manager) fix for both sides of their interfaces: how they are
// called, where they are found, and the LCD they drive.
// The binding, the client layer, the configure callback and the stand-ins
// in sim/ all take these from here, so each is said once.
#pragma once

#include <cstdint>

// Their calling convention, for every entry point, table slot and callback:
// __stdcall (WINAPI) on the 32-bit Windows build, the C convention on Linux.
#ifdef _WIN32
#define OUTSIDE_CALL __attribute__((__stdcall__))
#else
#define OUTSIDE_CALL
#endif

namespace Murmurel::platform {

// TeamSpeak's remote-control library, loaded by this bare file name.
#ifdef _WIN32
inline constexpr char kRemoteLibraryFile[] = "TSRemote.dll";
#else
inline constexpr char kRemoteLibraryFile[] = "libTSRemote.so.0.4";
#endif

// The library's 24 entry points, in their order; the real library exports
// all of them, so the binding wants every one and the stand-in exports them.
inline constexpr const char* kRemoteEntryPoints[] = {"tsrQuit",
                                                     "tsrConnect",
                                                     "tsrDisconnect",
                                                     "tsrSendTextMessage",
                                                     "tsrSendTextMessageToChannel",
                                                     "tsrSwitchChannelID",
                                                     "tsrSwitchChannelName",
                                                     "tsrGetLastError",
                                                     "tsrSetWantVoiceReason",
                                                     "tsrSetVoice",
                                                     "tsrSetOperator",
                                                     "tsrSetPlayerFlags",
                                                     "tsrKickPlayerFromServer",
                                                     "tsrKickPlayerFromChannel",
                                                     "tsrGetVersion",
                                                     "tsrGetUserInfo",
                                                     "tsrGetChannelInfoByID",
                                                     "tsrGetChannelInfoByName",
                                                     "tsrGetPlayerInfoByID",
                                                     "tsrGetPlayerInfoByName",
                                                     "tsrGetServerInfo",
                                                     "tsrGetPlayers",
                                                     "tsrGetChannels",
                                                     "tsrGetSpeakers"};
inline constexpr int kRemoteEntryPointCount =
    static_cast<int>(sizeof(kRemoteEntryPoints) / sizeof(kRemoteEntryPoints[0]));
static_assert(kRemoteEntryPointCount == 24, "the library has 24 entry points");

// Where the LCD manager registers its library: the default value of this
// key under HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kLcdServerBinaryKey =
    u"SOFTWARE\\Classes\\CLSID\\{FE750200-B72E-11d9-829B-0050DA1A72D3}\\ServerBinary";

// The LCD: 160 x 43 pixels, one byte each in the manager's screen record;
// a byte above the threshold is lit, this or less is dark.
inline constexpr int kLcdWidth = 160;
inline constexpr int kLcdHeight = 43;
inline constexpr uint8_t kLcdLitThreshold = 128;

}  // namespace Murmurel::platform
