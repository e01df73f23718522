/*
 * Each side's previous roster sits either in its public pointer or, once dropped, in a private
 * spare, so storage moves between the two and the snapshot instead of being made again.
 */
#include "teamspeak/ts_link.h"

#include <utility>

namespace Murmurel {

tsLink::tsLink(const appSettings& loaded, std::unique_ptr<voiceClient> client, bool ts2Bound)
    : bound(ts2Bound), settings(loaded), client_(std::move(client)) {}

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
  if (read == rosterRead::notAsked) {
    dropRoster(side);
    return;
  }
  if (!previous) previous = spare ? std::move(spare) : std::make_unique<playerRoster>();
  // The snapshot is left holding the older roster, so this pass's roster must be read from the
  // previous pointer until beginPass() clears the snapshot.
  std::swap(*previous, channel ? snapshot.channelRoster : snapshot.serverRoster);
}

void tsLink::dropRoster(rosterSide side) {
  const bool channel = side == rosterSide::channel;
  std::unique_ptr<playerRoster>& previous = channel ? prevChannelRoster : prevServerRoster;
  std::unique_ptr<playerRoster>& spare = channel ? spareChannelRoster_ : spareServerRoster_;
  // Without the test, a second drop in a row would move null over the spare and free its storage.
  if (previous) spare = std::move(previous);
}

}  // namespace Murmurel
