// Which voice client the poll reads: the one the settings (or /Client=)
// name, or, for "auto", whichever answers. Adding a client is one more
// case in makeVoiceClient and one more candidate in autoClient.
#pragma once

#include <memory>
#include <optional>

#include "settings/settings.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/clients/ts3/ts3_client.h"
#include "teamspeak/clients/ts5/ts5_client.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

// TeamSpeak 2's library when it is bound and its client runs, else
// ClientQuery when it answers, else Remote Apps when it answers. Decided
// again in every pass while nothing answers; kept while the chosen client
// answers, also while it waits for the user (a key, a server, an
// approval). ClientQuery's thread only tries while TeamSpeak 2's client
// does not run, Remote Apps' only while neither of the two answers. While
// none answers and TeamSpeak 2's library is not bound, the page is the
// library's fallback only on a machine without signs of a newer client
// (newer_client_signs.h); with them it says "TS Not Running".
class autoClient : public voiceClient {
 public:
  // Without `ts5` (tests of the first two) Remote Apps is no candidate.
  autoClient(std::unique_ptr<ts2Client> ts2, std::unique_ptr<ts3Client> ts3,
             std::unique_ptr<ts5Client> ts5 = nullptr);

  // The chosen client's name; "none" while none answers.
  const char* name() const override;
  void fill(const voiceRequest& request, voiceSnapshot& snapshot) override;
  void toggleMic() override;
  void toggleSpeaker() override;

  ts2Client& ts2() { return *ts2_; }
  ts3Client& ts3() { return *ts3_; }
  ts5Client& ts5() { return *ts5_; }

 private:
  enum class chosen { none, ts2, ts3, ts5 };
  void choose(chosen which);
  bool ts5Answers() const { return ts5_ && ts5_->answering(); }

  std::unique_ptr<ts2Client> ts2_;
  std::unique_ptr<ts3Client> ts3_;
  std::unique_ptr<ts5Client> ts5_;
  chosen chosen_ = chosen::none;
  // newerClientSigns(), once looked at.
  std::optional<bool> newerSigns_;
};

// The client for the choice; ClientQuery's and Remote Apps' ports from the
// settings, ClientQuery's key
// from findClientQueryKey() at every attempt. `ts2Bound` tells whether
// TeamSpeak 2's library was bound (false when it was not looked at).
std::unique_ptr<voiceClient> makeVoiceClient(voiceClientChoice choice, const appSettings& settings,
                                             bool& ts2Bound);

}  // namespace Murmurel
