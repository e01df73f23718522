#include "app/mirror_publisher.h"

#include "teamspeak/voice_client.h"

namespace Murmurel {

namespace {

// Resizes without giving storage back, then assigns element by element, so
// entries keep their strings' capacity from pass to pass.
template <typename T>
T& slot(std::vector<T>& list, size_t& used) {
  if (used == list.size()) list.emplace_back();
  return list[used++];
}

}  // namespace

void fillMirrorState(const mirrorPassFacts& facts, mirrorState& state) {
  const tsDisplayInfo& info = facts.info;
  state.client = facts.client;
  state.connected = info.connected;
  state.running = info.connected || info.connection != connectionState::notRunning;
  state.connection = info.connectionText;
  state.lines = facts.lines;
  state.priority = facts.priority;
  state.keyboard = facts.keyboard;
  state.micMuted = info.connected && facts.micMuted;
  state.speakerMuted = info.connected && facts.speakerMuted;

  size_t speakers = 0;
  if (info.connected && info.speakers != nullptr) {
    // The same arithmetic as line 3: ", " between entries and brackets
    // around the aged ones; a name that starts at or past the line's end
    // is not on the page, nor is any after it.
    size_t length = 0;
    for (size_t i = 0; i < info.speakers->size(); ++i) {
      const agingUserInfo& entry = info.speakers->at(i);
      const bool aged = entry.age > 0;
      if (aged && !facts.showAgedSpeakers) break;
      const size_t nameStart = length + (i > 0 ? 2 : 0) + (aged ? 1 : 0);
      if (nameStart >= kVisibleLineLength) break;
      length = nameStart + entry.name.size() + (aged ? 1 : 0);
      mirrorSpeaker& speaker = slot(state.speakers, speakers);
      speaker.name = entry.name;
      speaker.age = entry.age;
    }
  }
  state.speakers.resize(speakers);

  size_t events = 0;
  for (const agingUserList* list : {info.channelEvents, info.serverEvents}) {
    if (!info.connected || list == nullptr) continue;
    for (const agingUserInfo& entry : *list) slot(state.events, events) = entry.name;
  }
  state.events.resize(events);

  size_t members = 0;
  if (info.connected && facts.members != nullptr) {
    for (size_t rank = 0; rank < facts.members->size(); ++rank) {
      const channelMember& from = (*facts.members)[facts.members->byName(rank)];
      mirrorMember& member = slot(state.channel, members);
      member.id = from.id;
      member.name = from.name;
      member.self = from.self;
      member.speaking = from.speaking;
      member.micMuted = from.micMuted;
      member.speakerMuted = from.speakerMuted;
      member.away = from.away;
    }
  }
  state.channel.resize(members);
}

}  // namespace Murmurel
