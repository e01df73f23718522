// TeamSpeak 5 and 6 as a voice client: the Remote Apps connection runs on
// its own thread; a pass takes its newest view only when there is one and
// fills the snapshot from text converted there, where it arrived, so a
// pass allocates nothing and a pass with nothing new rebuilds nothing.
// The soft buttons press the two virtual buttons; a hint on line 4 tells
// how to bind one that shows no effect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "teamspeak/clients/ts5/remote_apps_client.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

// How long a button hint stands on line 4: the page's alert window.
inline constexpr uint32_t kRemoteNoticeShowMs = 3000;

// The key in the user's settings (RemoteAppsKey).
class registryRemoteAppsKeys : public remoteAppsKeyStore {
 public:
  std::string load() override;
  bool store(const std::string& key) override;
};

class ts5Client : public voiceClient {
 public:
  // Starts the connection thread with the options (defaultOptions() for
  // the applet) and the key store given (the registry's when null).
  explicit ts5Client(remoteAppsOptions options, remoteAppsKeyStore* keys = nullptr);
  ~ts5Client() override;

  const char* name() const override { return "ts5"; }
  void fill(const voiceRequest& request, voiceSnapshot& snapshot) override;
  void toggleMic() override { connection_.pressMic(); }
  void toggleSpeaker() override { connection_.pressSpeaker(); }

  // Whether Remote Apps answers (also while it waits for the user).
  bool answering() const { return connection_.answering(); }
  bool answers() const override { return answering(); }
  // See remoteAppsClient::setActive.
  void setActive(bool on) override { connection_.setActive(on); }
  // Options with the settings' port and the applet's version.
  static remoteAppsOptions defaultOptions(uint32_t port);

 private:
  std::unique_ptr<remoteAppsKeyStore> ownKeys_;
  remoteAppsClient connection_;
  // The newest view taken; its texts are in the page's form already.
  remoteAppsView view_;
  uint32_t noticeSerial_ = 0;
  uint32_t noticeSince_ = 0;
  bool noticeShowing_ = false;
};

}  // namespace Murmurel
