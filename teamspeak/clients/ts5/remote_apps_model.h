// What the TeamSpeak 5/6 client told us through Remote Apps: its server
// tabs, each with its server name, channels and clients, kept from the
// auth answer's snapshot and the events after it. Ids are compared as
// numbers whatever JSON type carried them. Unknown events and fields the
// message lacks are ignored; the sizes are bounded, whatever a peer sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teamspeak/clients/ts5/json_values.h"

namespace Murmurel {

inline constexpr size_t kMaxRemoteTabs = 32;
inline constexpr size_t kMaxRemoteClients = 4096;   // per tab
inline constexpr size_t kMaxRemoteChannels = 8192;  // per tab

// connectStatusChanged's status once the tab is on its server.
inline constexpr int kTabEstablished = 4;

struct remoteClient {
  int64_t id = 0;
  int64_t channelId = 0;
  std::string nickname;
  bool talking = false;
  bool inputMuted = false;
  bool outputMuted = false;
  bool away = false;
  bool commander = false;
  bool recording = false;
  bool inputHardware = true;
  // The order clients came into view (the snapshot's order, then joins):
  // speakers are listed so, as the client lists them.
  uint64_t arrival = 0;
};

struct remoteChannel {
  int64_t id = 0;
  int64_t parentId = 0;
  std::string name;
};

struct remoteTab {
  int64_t id = 0;
  int64_t ownClientId = -1;  // -1 until the client names it
  int status = 0;
  std::string serverName;
  std::vector<remoteChannel> channels;  // sorted by id
  std::vector<remoteClient> clients;    // sorted by id
  // When the user's own inputHardware last became true (a rising count),
  // 0 while it is false: the tab rule's clue to the tab the user is on.
  uint64_t hardwareMark = 0;

  const remoteClient* findClient(int64_t clientId) const;
  remoteClient* findClient(int64_t clientId);
  const remoteChannel* findChannel(int64_t channelId) const;
  const remoteClient* own() const { return findClient(ownClientId); }
};

// What one message changed that the session above cares about.
struct modelChange {
  bool ownInputMuted = false;   // the user's mic state changed
  bool ownOutputMuted = false;  // the user's speaker state changed
};

class remoteAppsModel {
 public:
  // The auth answer's payload: every tab it lists replaces what was known.
  void loadSnapshot(const json& payload);
  // One event message ({"type":..., "payload":...}); unknown types change
  // nothing.
  modelChange applyEvent(const json& message);
  void clear() { tabs_.clear(); }

  // The tab the page shows: the established tab whose own inputHardware
  // became true last (and is still on); else the first established one
  // (with one, that is the only one); else the first. Null without tabs.
  const remoteTab* shownTab() const;
  const std::vector<remoteTab>& tabs() const { return tabs_; }

 private:
  remoteTab* findTab(int64_t id);
  remoteTab* tabFor(const json& payload, bool create);
  void loadConnection(remoteTab& tab, const json& entry);
  void loadChannels(remoteTab& tab, const json& info);
  modelChange applyProperties(remoteTab& tab, remoteClient& client, const json& properties);
  void setHardware(remoteTab& tab, bool on);

  remoteClient* addClient(remoteTab& tab, int64_t id);

  std::vector<remoteTab> tabs_;
  uint64_t nextMark_ = 1;
  uint64_t nextArrival_ = 1;
};

}  // namespace Murmurel
