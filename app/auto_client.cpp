#include "app/auto_client.h"

#include <string>
#include <utility>

#include "platform/diagnostic_log.h"

namespace Murmurel {

namespace {

// A client asked by filling runs unless its snapshot says it does not
// (or that its library is missing).
bool runsBy(const voiceSnapshot& snapshot) {
  const connectionState state = snapshot.connection.state;
  return state != connectionState::notRunning && state != connectionState::libraryNotBound;
}

}  // namespace

autoClient::autoClient(std::vector<candidate> candidates, std::function<bool()> newerClientSigns)
    : candidates_(std::move(candidates)), newerClientSigns_(std::move(newerClientSigns)) {}

const char* autoClient::name() const {
  return chosen_ == kNone ? "none" : candidates_[chosen_].client->name();
}

bool autoClient::answers() const { return chosen_ != kNone; }

void autoClient::choose(std::size_t which) {
  if (chosen_ == which) return;
  chosen_ = which;
  platform::LogLine(std::string("voice client: ") + name() + " (" +
                    (which == kNone ? "none answers" : candidates_[which].what) + ")");
}

bool autoClient::takeIfAnswering(std::size_t which, const voiceRequest& request,
                                 voiceSnapshot& snapshot) {
  candidate& c = candidates_[which];
  if (c.askedByFilling) {
    snapshot.beginPass();
    c.client->fill(request, snapshot);
    return runsBy(snapshot);
  }
  if (!c.client->answers()) return false;
  snapshot.beginPass();
  c.client->fill(request, snapshot);
  return true;
}

void autoClient::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  // The chosen one first, ahead of those it is preferred to: it is kept
  // while it answers.
  const std::size_t tried = chosen_;
  if (tried != kNone) {
    if (takeIfAnswering(tried, request, snapshot)) return;
    choose(kNone);
  }
  // A candidate that does not answer leaves the snapshot as it was, so
  // when none answers it says what the last one asked by filling said.
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    candidates_[i].client->setActive(true);
    if (i == tried || !takeIfAnswering(i, request, snapshot)) continue;
    choose(i);
    for (std::size_t later = i + 1; later < candidates_.size(); ++later) {
      candidates_[later].client->setActive(false);
    }
    return;
  }
  if (snapshot.connection.state == connectionState::libraryNotBound && newerClientSigns_) {
    if (!newerSeen_) newerSeen_ = newerClientSigns_();
    if (*newerSeen_) snapshot.connection.set(connectionState::notRunning);
  }
}

void autoClient::toggleMic() {
  if (chosen_ != kNone) candidates_[chosen_].client->toggleMic();
}

void autoClient::toggleSpeaker() {
  if (chosen_ != kNone) candidates_[chosen_].client->toggleSpeaker();
}

}  // namespace Murmurel
