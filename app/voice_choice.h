// Which voice client the poll reads: the one the settings (or /Client=)
// name, or, for "auto", an autoClient over TeamSpeak 2's library,
// ClientQuery and Remote Apps, in that order of preference. Adding a
// client is one more case here and one more candidate in the list.
#pragma once

#include <memory>

#include "settings/settings.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

// The client for the choice; ClientQuery's and Remote Apps' ports from the
// settings, ClientQuery's key from findClientQueryKey() at every attempt.
// `ts2Bound` tells whether TeamSpeak 2's library was bound (false when it
// was not looked at). In "auto" the network clients try from the start
// only when the library is not bound.
std::unique_ptr<voiceClient> makeVoiceClient(voiceClientChoice choice, const appSettings& settings,
                                             bool& ts2Bound);

}  // namespace Murmurel
