/*
 * Sets up the link, settings first and client second, and moves rosters between the snapshot, the
 * previous pass and a spare. For each side the spare is filled only by dropRoster and taken back
 * by handOnRoster, so a roster's storage outlives a channel change.
 */
#include "teamspeak/ts_link.h"

#include <utility>

#include "platform/registry.h"
#include "teamspeak/voice_choice.h"

namespace Murmurel {

namespace {

// Read and written back as one: the hive is read once, and written only
// when the save changes it (a first start, a new version, a value that
// was not a DWORD).
void loadAndSaveSettings(appSettings& settings) {
  // Starts from the defaults, so a value the load leaves alone has a defined content when it is
  // saved.
  settings = appSettings();
  platform::RegistryBatch batch(platform::Hive::CurrentUser);
  loadSettings(settings);
  saveSettings(settings);
}

}  // namespace

tsLink::tsLink() : tsLink(std::nullopt) {}

tsLink::tsLink(std::optional<voiceClientChoice> choice) {
  // Must come before the client is made, which takes its kind and its ports from the settings.
  loadAndSaveSettings(settings);
  client_ = makeVoiceClient(choice ? *choice : settings.voiceClient, settings, bound);
}

tsLink::tsLink(std::unique_ptr<voiceClient> client) : bound(true), client_(std::move(client)) {
  loadAndSaveSettings(settings);
}

tsLink::~tsLink() {
  prevChannelRoster.reset();
  prevServerRoster.reset();
  spareChannelRoster_.reset();
  spareServerRoster_.reset();
  client_.reset();
}

void tsLink::handOnRoster(rosterSide side) {
  const bool channel = side == rosterSide::channel;
  std::unique_ptr<playerRoster>& previous = channel ? prevChannelRoster : prevServerRoster;
  std::unique_ptr<playerRoster>& spare = channel ? spareChannelRoster_ : spareServerRoster_;
  const rosterRead read = channel ? snapshot.channelRosterRead : snapshot.serverRosterRead;
  // Only notAsked drops the previous roster; a side with another outcome is handed on.
  if (read == rosterRead::notAsked) {
    dropRoster(side);
    return;
  }
  if (!previous) previous = spare ? std::move(spare) : std::make_unique<playerRoster>();
  // Swaps the contents, not the pointers: the snapshot gets the older roster, whose slots the next
  // fill can reuse.
  std::swap(*previous, channel ? snapshot.channelRoster : snapshot.serverRoster);
}

void tsLink::dropRoster(rosterSide side) {
  const bool channel = side == rosterSide::channel;
  std::unique_ptr<playerRoster>& previous = channel ? prevChannelRoster : prevServerRoster;
  std::unique_ptr<playerRoster>& spare = channel ? spareChannelRoster_ : spareServerRoster_;
  // Without the check, a second drop in a row would replace the spare with null and lose its
  // storage.
  if (previous) spare = std::move(previous);
}

}  // namespace Murmurel
