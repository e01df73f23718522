/*
 * Picks the voice client the poll reads: a fixed one from the settings, or autoClient, which
 * decides in fill(). A chosen TeamSpeak 3 or 5 client is asked first and keeps its place while it
 * answers, even if TeamSpeak 2 starts meanwhile; otherwise the order is 2, 3, 5. fill() also wakes
 * and silences the candidates, and the toggles go to the client the last fill() chose, so they do
 * nothing while none is chosen.
 */
#include "teamspeak/voice_choice.h"

#include <utility>

#include "platform/diagnostic_log.h"
#include "teamspeak/clients/ts3/cq_key.h"
#include "teamspeak/newer_client_signs.h"

namespace Murmurel {

// `ts2` and `ts3` must not be null, as they are used without a test; only `ts5` may be.
autoClient::autoClient(std::unique_ptr<ts2Client> ts2, std::unique_ptr<ts3Client> ts3,
                       std::unique_ptr<ts5Client> ts5)
    : ts2_(std::move(ts2)), ts3_(std::move(ts3)), ts5_(std::move(ts5)) {
  // Without TeamSpeak 2's library only the other two can answer.
  ts3_->setActive(!ts2_->bound());
  if (ts5_) ts5_->setActive(!ts2_->bound());
}

const char* autoClient::name() const {
  switch (chosen_) {
    case chosen::ts2:
      return ts2_->name();
    case chosen::ts3:
      return ts3_->name();
    case chosen::ts5:
      return ts5_->name();
    case chosen::none:
      break;
  }
  return "none";
}

void autoClient::choose(chosen which) {
  if (chosen_ == which) return;
  chosen_ = which;
  // name() reads chosen_, so chosen_ has to be set before this line is built. The early return
  // above keeps the log to one line per change.
  platform::LogLine(std::string("voice client: ") + name() +
                    (which == chosen::ts2   ? " (TeamSpeak 2's library)"
                     : which == chosen::ts3 ? " (TeamSpeak 3's ClientQuery)"
                     : which == chosen::ts5 ? " (TeamSpeak 5/6's Remote Apps)"
                                            : " (none answers)"));
}

void autoClient::fill(const voiceRequest& request, voiceSnapshot& snapshot) {
  if (chosen_ == chosen::ts3) {
    if (ts3_->answers()) {
      ts3_->fill(request, snapshot);
      return;
    }
    // The client fell silent: the same pass goes on below and looks at the candidates again, so a
    // successor can fill this snapshot without a lost pass.
    choose(chosen::none);
  }
  if (chosen_ == chosen::ts5) {
    if (ts5Answers()) {
      ts5_->fill(request, snapshot);
      return;
    }
    choose(chosen::none);
  }
  if (ts2_->bound()) {
    ts2_->fill(request, snapshot);
    // TeamSpeak 2 has no separate question for whether it runs; its filled snapshot tells. Any
    // state but notRunning wins, so a client that runs without a server is chosen too.
    const bool running = snapshot.connection.state != connectionState::notRunning;
    if (running) {
      choose(chosen::ts2);
      ts3_->setActive(false);
      if (ts5_) ts5_->setActive(false);
      return;
    }
    if (chosen_ == chosen::ts2) choose(chosen::none);
    ts3_->setActive(true);
  }
  if (ts3_->answers()) {
    choose(chosen::ts3);
    if (ts5_) ts5_->setActive(false);
    // TeamSpeak 2's fill() may already have written into this snapshot, so it is emptied before
    // another client fills it.
    snapshot.beginPass();
    ts3_->fill(request, snapshot);
    return;
  }
  // Reached only when neither TeamSpeak 2 nor ClientQuery answered in this pass.
  if (ts5_) ts5_->setActive(true);
  if (ts5Answers()) {
    choose(chosen::ts5);
    snapshot.beginPass();
    ts5_->fill(request, snapshot);
    return;
  }
  // Nothing answers and TeamSpeak 2's library is not bound: the library's
  // fallback page, unless the machine shows signs of a newer client, whose
  // user is told what is true: it does not run (and the hide rule holds).
  // The signs are looked at once per run, at the first such pass.
  if (!ts2_->bound()) {
    if (!newerSigns_) newerSigns_ = newerClientSigns();
    snapshot.connection.set(*newerSigns_ ? connectionState::notRunning
                                         : connectionState::libraryNotBound);
  }
}

void autoClient::toggleMic() {
  if (chosen_ == chosen::ts2) ts2_->toggleMic();
  if (chosen_ == chosen::ts3) ts3_->toggleMic();
  if (chosen_ == chosen::ts5) ts5_->toggleMic();
}

void autoClient::toggleSpeaker() {
  if (chosen_ == chosen::ts2) ts2_->toggleSpeaker();
  if (chosen_ == chosen::ts3) ts3_->toggleSpeaker();
  if (chosen_ == chosen::ts5) ts5_->toggleSpeaker();
}

namespace {

std::unique_ptr<ts3Client> makeTs3Client(const appSettings& settings, bool active) {
  ts3Client::options options;
  options.active = active;
  options.port = static_cast<uint16_t>(settings.clientQueryPort);
  options.key = [] { return findClientQueryKey(); };
  options.log = [](const std::string& line) { platform::LogLine(line); };
  return std::make_unique<ts3Client>(std::move(options));
}

}  // namespace

std::unique_ptr<voiceClient> makeVoiceClient(voiceClientChoice choice, const appSettings& settings,
                                             bool& ts2Bound) {
  ts2Bound = false;
  switch (choice) {
    case voiceClientChoice::ts2: {
      auto ts2 = std::make_unique<ts2Client>();
      ts2Bound = ts2->bound();
      platform::LogLine("voice client: ts2 (TeamSpeak 2's library, as set)");
      return ts2;
    }
    case voiceClientChoice::ts3:
      platform::LogLine("voice client: ts3 (TeamSpeak 3's ClientQuery, as set)");
      return makeTs3Client(settings, true);
    case voiceClientChoice::ts5:
      platform::LogLine("voice client: ts5 (TeamSpeak 5/6's Remote Apps, as set)");
      return std::make_unique<ts5Client>(ts5Client::defaultOptions(settings.remoteAppsPort));
    case voiceClientChoice::automatic:
      break;
  }
  auto ts2 = std::make_unique<ts2Client>();
  ts2Bound = ts2->bound();
  const bool bound = ts2->bound();
  // ClientQuery starts switched off when TeamSpeak 2's library is bound, the state autoClient's
  // constructor sets as well; fill() wakes it once TeamSpeak 2 turns out not to run.
  return std::make_unique<autoClient>(
      std::move(ts2), makeTs3Client(settings, !bound),
      std::make_unique<ts5Client>(ts5Client::defaultOptions(settings.remoteAppsPort)));
}

}  // namespace Murmurel
