// What the loop tells the browser mirror of a pass besides the frame: the
// pass's display record and lines as a mirrorState, filled in place so a
// steady pass allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "mirror/mirror_state.h"
#include "teamspeak/display_info.h"
#include "teamspeak/member_list.h"

namespace Murmurel {

struct mirrorPassFacts {
  const tsDisplayInfo& info;
  const std::array<std::u16string, 4>& lines;
  uint32_t priority;
  bool showAgedSpeakers;  // the setting the pass drew line 3 with
  bool keyboard;          // the keyboard's LCD shows the page too
  bool micMuted;          // the user's own states, as the client reports them
  bool speakerMuted;
  const char* client;     // the voice client's short name
  // The channel's members by name, then id (sorted), when the pass read
  // them; null otherwise.
  const memberList* members = nullptr;
};

// Speakers are those line 3 shows, in its order, with their age: without
// the aged ones when showAgedSpeakers is off, and none that start beyond
// what the line can show. Lists only while connected: a stale list says
// nothing about a client that is gone.
void fillMirrorState(const mirrorPassFacts& facts, mirrorState& state);

}  // namespace Murmurel
