// The bits of a player's flag word, as TeamSpeak 2's library reports them
// (playerFlags). The simulators' shared world keeps its players' states in
// the same word, so its faces map their own fields onto these bits.
#pragma once

#include <cstdint>

namespace Murmurel {

constexpr int32_t kFlagChannelCommander = 0x01;
constexpr int32_t kFlagAway = 0x08;
constexpr int32_t kFlagMicMuted = 0x10;
constexpr int32_t kFlagOutputMuted = 0x20;
constexpr int32_t kFlagRecording = 0x40;

}  // namespace Murmurel
