// The Remote Apps simulator's server: a loopback listener and its
// connections, each a remoteAppsFace over one shared world. Nothing runs
// on its own: the owner pumps it (a test in lockstep with the applet's
// passes, or remoteapps_sim's loop). While the world's client is not
// running the listener is closed, as when TeamSpeak is not started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "sim/remoteapps/remote_apps_face.h"

namespace Murmurel::sim {

class remoteAppsServer {
 public:
  remoteAppsServer(simWorldRunner& world, remoteAppsConfig config);
  ~remoteAppsServer();

  // Port 0 takes a free port (then kept across a not-running spell).
  bool listen(uint16_t port, std::string& error);
  uint16_t port() const { return port_; }

  // Accepts, reads, answers and writes for at most `waitMs`; `now` is the
  // face's time for delayed approvals.
  void pump(int waitMs, uint32_t now);
  // One poll of the world, its changes sent to every approved connection.
  void advancePoll();
  // Sends the world's changes now (after a test changed the world).
  void sendWorldChanges();
  // Waits (pumping, at most `timeoutMs`) until every approved connection
  // has answered a ping sent now: the client has then handled everything
  // sent before. False on timeout.
  bool settle(int timeoutMs, uint32_t now);
  // Pumps until `done` or `timeoutMs` passes.
  template <typename Done>
  bool pumpUntil(Done done, int timeoutMs, uint32_t now);

  // Drops every connection without a closing handshake (a reset).
  void resetConnections();
  void approvePending();
  void refusePending();

  remoteAppsConfig& config() { return config_; }
  size_t connectionCount() const { return connections_.size(); }
  // The faces, oldest first; the records of closed ones are kept.
  const std::vector<faceRecord>& finished() const { return finished_; }
  const remoteAppsFace* face(size_t index) const;
  // Every record, closed and open, oldest first.
  std::vector<faceRecord> records() const;

 private:
  struct connection {
    platform::Socket socket;
    std::unique_ptr<remoteAppsFace> face;
  };
  void followWorldState();
  void closeConnection(size_t index);

  simWorldRunner& world_;
  remoteAppsConfig config_;
  platform::Socket listener_;
  uint16_t port_ = 0;
  std::vector<connection> connections_;
  std::vector<faceRecord> finished_;
};

template <typename Done>
bool remoteAppsServer::pumpUntil(Done done, int timeoutMs, uint32_t now) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (done()) return true;
    pump(5, now);
  }
  return done();
}

}  // namespace Murmurel::sim
