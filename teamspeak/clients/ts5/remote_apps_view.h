// What the Remote Apps client shows now, as plain data for the pass: the
// connection, the shown tab's server, channel and the user, and who is
// there. Built on the connection thread, handed to the pass by swapping,
// so the pass copies nothing and allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teamspeak/clients/ts5/remote_apps_session.h"
#include "teamspeak/clients/ts5/remote_name_cache.h"
#include "teamspeak/connection_state.h"

namespace Murmurel {

struct remotePerson {
  int64_t id = 0;
  std::string name;  // UTF-8
  bool talking = false;
  bool inputMuted = false;
  bool outputMuted = false;
  bool away = false;
  // The name as the page shows it, and its version (remoteNameCache).
  std::u16string pageName;
  uint32_t nameVersion = 0;
};

struct remoteAppsView {
  // A tab on its server and the user found in it.
  bool connected = false;
  connectionState connection = connectionState::notRunning;
  std::string serverName;
  std::string channelName;
  std::string nickname;
  int64_t ownId = -1;
  bool speaking = false;
  bool inputMuted = false;
  bool outputMuted = false;
  bool away = false;
  bool commander = false;
  bool recording = false;
  // In ascending id; the user is left out of neither.
  std::vector<remotePerson> channelPeople;
  std::vector<remotePerson> serverPeople;
  // Who speaks, the user left out (by id), in the order they came into view.
  std::vector<remotePerson> speakers;
  std::string notice;  // the last button hint
  uint32_t noticeSerial = 0;
  // The model's rosterStart (0 before an approval).
  uint64_t rosterStart = 0;
  // The texts as the page shows them.
  std::u16string pageServerName;
  std::u16string pageChannelName;
  std::u16string pageNickname;
  std::u16string pageNotice;
  // Unique in the process for every view made: rosters built from one
  // view are kept while the pass holds it.
  uint64_t serial = 0;
};

// Fills `view` from a session, reusing its storage. `link` is the state
// to show while the session has no approved model (the driver's verdict
// on the last attempt).
// Names are converted through `names`, once each.
void fillRemoteView(const remoteAppsSession* session, connectionState link, remoteNameCache& names,
                    remoteAppsView& view);

}  // namespace Murmurel
