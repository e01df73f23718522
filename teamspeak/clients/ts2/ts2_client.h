// TeamSpeak 2 through its remote-control library: the library bound by
// name for the client's life, its records read in one fixed sequence of
// calls per pass, and the user's flags toggled by the soft buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teamspeak/clients/ts2/remote_records.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

class ts2Client : public voiceClient {
 public:
  // Binds the library (bound() tells whether that worked; it is not
  // retried).
  ts2Client();
  // Unbinds the library.
  ~ts2Client() override;
  ts2Client(const ts2Client&) = delete;
  ts2Client& operator=(const ts2Client&) = delete;

  bool bound() const { return bound_; }

  const char* name() const override { return "ts2"; }
  // Not bound: the libraryNotBound state, and nothing is called.
  // The speakers, the user's record, the server's, each speaker's record,
  // the channel with its players, and the server's players when asked,
  // in that order; a failed call makes the snapshot not connected with the
  // text of the last failed call, and the calls that can still be made are
  // made.
  void fill(const voiceRequest& request, voiceSnapshot& snapshot) override;
  void toggleMic() override;
  void toggleSpeaker() override;

  // True for a result of 0, with status connected. Otherwise false, and
  // the status becomes disconnected when the library's error text holds
  // "ERROR -1 ", else notRunning when it holds "ERROR -1000 ", else
  // libraryError with the error text itself.
  bool checkResult(int32_t result, connectionStatus& status) const;
  bool queryServerInfo(serverInfoBuffer& buffer, connectionStatus& status) const;
  // Clears the mask's bits of the user's flags when any is set, otherwise
  // sets them; the other bits are written back as read. Nothing happens
  // when the user's record cannot be read.
  void togglePlayerFlag(int32_t mask, connectionStatus& status) const;

  // Storage used again in every pass, so that a steady pass needs no
  // memory: the list queries' receive buffer and the texts of single calls.
  struct passStorage {
    std::vector<uint8_t> players;
    std::u16string nickname;
    connectionStatus failure;
    bool failed = false;
    connectionStatus scratch;
  } storage;

 private:
  bool readUser(voiceSnapshot& snapshot, int32_t& channelId, int32_t& ownId);
  void readSpeakers(const int32_t* ids, int32_t count, voiceSnapshot& snapshot);
  void markFailed(voiceSnapshot& snapshot);

  bool bound_ = false;
};

}  // namespace Murmurel
