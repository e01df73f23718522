// What the TeamSpeak 5/6 client told us through Remote Apps: its server
// tabs, each with its server name, channels and clients, kept from the
// auth answer's snapshot and the events after it. Ids are compared as
// numbers whatever JSON type carried them. Unknown events and fields the
// message lacks are ignored; the sizes are bounded, whatever a peer sends.
//
// The tab in front: the answer's currentConnectionId at the start; after
// that the tab whose own inputHardware turned true last, or the tab that
// got established last, whichever happened later; when that tab drops,
// the established tab that was in front most recently (the first listed
// when none was). A tab that is not established is never in front.
#pragma once

#include <cstdint>
#include <optional>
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
  bool inputHardware = false;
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
  // When this tab last came to the front (a rising count; 0: never since
  // it got established): currentConnectionId at the start, then the user's
  // own inputHardware turning true or the tab getting established.
  uint64_t frontMark = 0;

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

// Clients announced (clientMoved from channel 0) on a tab that just got
// established and came to the front, within this long of that or of the
// announcement before, are the roster's start, not joins: the client
// announces everyone already there right after a tab connects. The first
// talk, move or leave on that tab ends the announcements. The window never stays open longer than the second
// bound, so a steady stream of joins is reported again.
inline constexpr uint32_t kAnnouncementGapMs = 1000;
inline constexpr uint32_t kAnnouncementsLongestMs = 5000;

class remoteAppsModel {
 public:
  // The auth answer's payload, whole: every tab it lists replaces what was
  // known. The same as beginSnapshot, every connection's lists and fields,
  // then finishSnapshot.
  void loadSnapshot(const json& payload, uint32_t now);

  // The auth answer taken piece by piece, as it streams in: the lists of
  // connection `index` (its place in `connections`) entry by entry, then
  // each connection's other fields, then the payload's own.
  void beginSnapshot();
  // The user's own client id of connection `index`, when the reader meets
  // it (before its client list, as the fields come in alphabetical order).
  void snapshotOwnClient(size_t index, int64_t clientId);
  std::optional<int64_t> snapshotOwnClient(size_t index) const;
  bool snapshotHasOwnClient(size_t index) const;
  // False when the entry found no room (a bound reached): the reader may
  // skip the rest of that list, all but the user's own entry. The last of
  // the kMaxRemoteClients places is kept for the user.
  bool snapshotClient(size_t index, const json& entry);
  bool snapshotChannel(size_t index, const json& entry);
  bool takesConnection(size_t index) const { return index < kMaxRemoteTabs; }
  // The connection's fields but its lists; a connection whose id is
  // missing or already listed is dropped.
  void snapshotConnection(size_t index, const json& fields);
  // The payload's fields (currentConnectionId); the snapshot is complete.
  void finishSnapshot(const json& payload, uint32_t now);

  // One event message ({"type":..., "payload":...}); unknown types change
  // nothing. `now` dates announcements (see kAnnouncementGapMs).
  modelChange applyEvent(const json& message, uint32_t now);
  void clear() { tabs_.clear(); }

  // The tab in front (see the rule above); null while no tab is
  // established.
  const remoteTab* shownTab() const;
  // A tab on its way to a server (status 1 to 3) while none is established.
  bool connecting() const;
  const std::vector<remoteTab>& tabs() const { return tabs_; }
  // Changes whenever the shown roster starts anew: a snapshot, another tab
  // in front, the tab in front established again, the announcements after
  // that. Unique in the process, so a new session never repeats a value a
  // session before it gave.
  uint64_t rosterStart() const { return rosterStart_; }

 private:
  remoteTab* findTab(int64_t id);
  remoteTab* tabFor(const json& payload, bool create);
  void loadConnection(remoteTab& tab, const json& entry);
  void loadChannels(remoteTab& tab, const json& info);
  bool addChannel(remoteTab& tab, const json& entry);
  bool addSnapshotClient(remoteTab& tab, const json& entry);
  // `fresh`: the record is new, so its values are where it starts, not
  // changes (its inputHardware says nothing about the tab in front).
  modelChange applyProperties(remoteTab& tab, remoteClient& client, const json& properties,
                              bool fresh);
  void bringToFront(remoteTab& tab) { tab.frontMark = nextMark_++; }
  void newRosterStart(uint32_t now, bool announcementsFollow);
  // Called after every change: another tab in front starts a new roster.
  void noteFront(uint32_t now);

  remoteClient* addClient(remoteTab& tab, int64_t id, bool* made = nullptr);

  std::vector<remoteTab> tabs_;
  // The snapshot under way: tabs by their place in the answer, ids unknown
  // until each connection's fields come (they follow its lists).
  std::vector<remoteTab> pending_;
  uint64_t nextMark_ = 1;
  uint64_t nextArrival_ = 1;
  uint64_t rosterStart_ = 0;
  // The tab in front as noteFront last saw it (-1: none), and the
  // announcement window.
  int64_t frontId_ = -1;
  // The tab the event under way established: if it comes to the front,
  // its announcements follow.
  int64_t justEstablished_ = -1;
  bool announcing_ = false;
  uint32_t startedAt_ = 0;
  uint32_t lastAnnouncementAt_ = 0;
};

}  // namespace Murmurel
