/*
 * Keeps the client's server tabs with their people and channels, and says which tab is shown. A
 * snapshot is collected in pending_ piece by piece, and finishSnapshot puts it in place of tabs_
 * in one step; after that applyEvent changes single tabs. People and channels are kept sorted by
 * id and bounded in number, so lookups are binary searches and a full list refuses new ids. The
 * shown tab follows from status and frontMark alone; frontId_ remembers the last one, so that a
 * change of it begins a new roster start.
 */
#include "teamspeak/clients/ts5/remote_apps_model.h"

#include <algorithm>

#include "teamspeak/roster_start.h"

namespace Murmurel {

namespace {

// Finds the first entry whose id is not below the one asked for, so the list must be sorted by id.
// With ids 3, 7 and 9, asking for 8 gives the place of 9 and asking for 10 gives end(): callers
// have to compare the id before using the result.
template <typename T>
auto lowerBound(std::vector<T>& items, int64_t id) {
  return std::lower_bound(items.begin(), items.end(), id,
                          [](const T& item, int64_t key) { return item.id < key; });
}

template <typename T>
auto lowerBound(const std::vector<T>& items, int64_t id) {
  return std::lower_bound(items.begin(), items.end(), id,
                          [](const T& item, int64_t key) { return item.id < key; });
}

// The entry of that id, made (in order) when missing and the bound allows.
template <typename T>
T* upsert(std::vector<T>& items, int64_t id, size_t limit) {
  auto at = lowerBound(items, id);
  // Looked for before the bound is checked, so an entry already there can be updated even when the
  // list is full.
  if (at != items.end() && at->id == id) return &*at;
  if (items.size() >= limit) return nullptr;
  T item;
  item.id = id;
  // Inserting at the place found keeps the order the binary search depends on. It moves later
  // entries and may reallocate, so pointers into this list from before the call must not be used
  // after it.
  return &*items.insert(at, std::move(item));
}

template <typename T>
void erase(std::vector<T>& items, int64_t id) {
  auto at = lowerBound(items, id);
  if (at != items.end() && at->id == id) items.erase(at);
}

// A value that is missing or holds no flag leaves the target as it was, which lets partial updates
// through. `changed` is only ever set to true, so the caller has to start it at false.
void setFlag(bool& target, const json* value, bool* changed = nullptr) {
  if (auto flag = flagOf(value)) {
    if (changed != nullptr && *flag != target) *changed = true;
    target = *flag;
  }
}

}  // namespace

// The pointer is into the sorted list and holds only until the next insertion or removal there.
const remoteClient* remoteTab::findClient(int64_t clientId) const {
  auto at = lowerBound(clients, clientId);
  return at != clients.end() && at->id == clientId ? &*at : nullptr;
}

remoteClient* remoteTab::findClient(int64_t clientId) {
  auto at = lowerBound(clients, clientId);
  return at != clients.end() && at->id == clientId ? &*at : nullptr;
}

const remoteChannel* remoteTab::findChannel(int64_t channelId) const {
  auto at = lowerBound(channels, channelId);
  return at != channels.end() && at->id == channelId ? &*at : nullptr;
}

remoteClient* remoteAppsModel::addClient(remoteTab& tab, int64_t id, bool* made) {
  // Asked before upsert, whose result does not tell a new entry from an old one. Only a new one
  // draws an arrival number; someone already known keeps theirs through later moves.
  bool known = tab.findClient(id) != nullptr;
  remoteClient* client = upsert(tab.clients, id, kMaxRemoteClients);
  bool fresh = client != nullptr && !known;
  if (fresh) client->arrival = nextArrival_++;
  if (made != nullptr) *made = fresh;
  return client;
}

remoteTab* remoteAppsModel::findTab(int64_t id) {
  for (auto& tab : tabs_) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

// Null when the payload has no usable id, when the tab is unknown and may not be made, or when
// there are too many tabs. Making one can reallocate tabs_, so tab pointers taken earlier are no
// longer good.
remoteTab* remoteAppsModel::tabFor(const json& payload, bool create) {
  auto id = idOf(member(payload, "connectionId"));
  if (!id) return nullptr;
  if (remoteTab* tab = findTab(*id)) return tab;
  if (!create || tabs_.size() >= kMaxRemoteTabs) return nullptr;
  tabs_.emplace_back();
  tabs_.back().id = *id;
  return &tabs_.back();
}

// Takes over just the properties that are named, and reports a mute change only for the user's own
// record.
modelChange remoteAppsModel::applyProperties(remoteTab& tab, remoteClient& client,
                                             const json& properties, bool fresh) {
  modelChange change;
  if (!properties.is_object()) return change;
  if (auto name = textOf(member(properties, "nickname"))) client.nickname = std::move(*name);
  // A record made a moment ago still holds its defaults; differing from those is not the user
  // pressing mute, so it is not reported.
  bool own = client.id == tab.ownClientId && !fresh;
  setFlag(client.inputMuted, member(properties, "inputMuted"), own ? &change.ownInputMuted : nullptr);
  setFlag(client.outputMuted, member(properties, "outputMuted"),
          own ? &change.ownOutputMuted : nullptr);
  setFlag(client.away, member(properties, "away"));
  setFlag(client.talking, member(properties, "flagTalking"));
  setFlag(client.commander, member(properties, "isChannelCommander"));
  setFlag(client.recording, member(properties, "isRecording"));
  // Read before the next line overwrites it, as only the step from off to on brings the tab to the
  // front.
  bool hadHardware = client.inputHardware;
  setFlag(client.inputHardware, member(properties, "inputHardware"));
  // The client hands the capture device to the tab in front: the user's own
  // turning on is the user switching to this tab.
  if (own && !hadHardware && client.inputHardware) bringToFront(tab);
  return change;
}

// False only when there is no room. An entry without an id is skipped with true, so that the
// caller goes on with the next one.
bool remoteAppsModel::addChannel(remoteTab& tab, const json& entry) {
  auto id = idOf(member(entry, "id"));
  if (!id) return true;
  remoteChannel* channel = upsert(tab.channels, *id, kMaxRemoteChannels);
  if (channel == nullptr) return false;
  // A missing parent becomes 0 even for a known channel, while a missing name leaves the old one.
  channel->parentId = idOf(member(entry, "parentId")).value_or(0);
  if (const json* properties = member(entry, "properties")) {
    if (auto name = textOf(member(*properties, "name"))) channel->name = std::move(*name);
  }
  return true;
}

// Replaces the whole channel list. Root channels come as one array, the others as an object whose
// members each hold an array; the member names are not used.
void remoteAppsModel::loadChannels(remoteTab& tab, const json& info) {
  tab.channels.clear();
  auto add = [&](const json& list) {
    if (!list.is_array()) return;
    for (const json& entry : list) {
      if (!addChannel(tab, entry)) return;
    }
  };
  if (const json* roots = member(info, "rootChannels")) add(*roots);
  if (const json* subs = member(info, "subChannels"); subs != nullptr && subs->is_object()) {
    for (const jsonMember& item : subs->members()) add(item.value);
  }
}

bool remoteAppsModel::addSnapshotClient(remoteTab& tab, const json& entry) {
  auto id = idOf(member(entry, "id"));
  if (!id) return true;
  // The last place is the user's, wherever the list names them.
  if (*id != tab.ownClientId && tab.own() == nullptr && tab.clients.size() >= kMaxRemoteClients - 1 &&
      tab.findClient(*id) == nullptr) {
    // With a bound of 100, 99 others and the user not yet listed, the next new person is refused
    // and the user still fits. This works only if ownClientId is set before the list is read.
    return false;
  }
  remoteClient* client = addClient(tab, *id);
  if (client == nullptr) return false;
  client->channelId = idOf(member(entry, "channelId")).value_or(client->channelId);
  if (const json* properties = member(entry, "properties")) {
    // Always passed as fresh, even when the list names someone twice: a snapshot never reports a
    // mute change or moves a tab to the front.
    applyProperties(tab, *client, *properties, true);
  }
  return true;
}

void remoteAppsModel::loadConnection(remoteTab& tab, const json& entry) {
  // Has to come before the people are read, since the place kept for the user depends on it.
  if (auto own = idOf(member(entry, "clientId"))) tab.ownClientId = *own;
  if (auto status = idOf(member(entry, "status"))) tab.status = static_cast<int>(*status);
  if (const json* properties = member(entry, "properties")) {
    if (auto name = textOf(member(*properties, "name"))) tab.serverName = std::move(*name);
  }
  if (const json* channels = member(entry, "channelInfos")) loadChannels(tab, *channels);
  const json* clients = member(entry, "clientInfos");
  // Without a list of people the old one stays; it is cleared only once there is something to
  // replace it.
  if (clients == nullptr || !clients->is_array()) return;
  tab.clients.clear();
  // The bound is applied while reading, so a huge list costs only its parse;
  // the user's own record is looked for to the end.
  for (const json& item : *clients) addSnapshotClient(tab, item);
}

// tabs_ is left alone until finishSnapshot, so the old roster stays in use while a new one is
// collected.
void remoteAppsModel::beginSnapshot() { pending_.clear(); }

void remoteAppsModel::snapshotOwnClient(size_t index, int64_t clientId) {
  if (!takesConnection(index)) return;
  // Pieces may arrive in any order: whichever comes first makes the entry. Index 2 on an empty
  // list makes three.
  if (pending_.size() <= index) pending_.resize(index + 1);
  pending_[index].ownClientId = clientId;
}

std::optional<int64_t> remoteAppsModel::snapshotOwnClient(size_t index) const {
  if (index >= pending_.size() || pending_[index].ownClientId < 0) return std::nullopt;
  return pending_[index].ownClientId;
}

bool remoteAppsModel::snapshotHasOwnClient(size_t index) const {
  return index < pending_.size() && pending_[index].own() != nullptr;
}

bool remoteAppsModel::snapshotClient(size_t index, const json& entry) {
  if (!takesConnection(index)) return false;
  if (pending_.size() <= index) pending_.resize(index + 1);
  return addSnapshotClient(pending_[index], entry);
}

// Adds to what the entry already holds, unlike loadChannels, so roots and subchannels can come in
// separate calls.
bool remoteAppsModel::snapshotChannel(size_t index, const json& entry) {
  if (!takesConnection(index)) return false;
  if (pending_.size() <= index) pending_.resize(index + 1);
  return addChannel(pending_[index], entry);
}

void remoteAppsModel::snapshotConnection(size_t index, const json& fields) {
  if (!takesConnection(index)) return;
  if (pending_.size() <= index) pending_.resize(index + 1);
  remoteTab& tab = pending_[index];
  // A connection without an id cannot be told apart from others: dropped.
  tab.id = idOf(member(fields, "id")).value_or(-1);
  if (auto own = idOf(member(fields, "clientId"))) tab.ownClientId = *own;
  if (auto status = idOf(member(fields, "status"))) tab.status = static_cast<int>(*status);
  if (const json* properties = member(fields, "properties")) {
    if (auto name = textOf(member(*properties, "name"))) tab.serverName = std::move(*name);
  }
}

void remoteAppsModel::finishSnapshot(const json& payload, uint32_t now) {
  tabs_.clear();
  for (remoteTab& tab : pending_) {
    // Of two connections with the same id the first listed is kept, as findTab searches those
    // already taken over.
    if (tab.id < 0 || findTab(tab.id) != nullptr) continue;
    tabs_.push_back(std::move(tab));
  }
  pending_.clear();
  pending_.shrink_to_fit();
  if (const json* current = member(payload, "currentConnectionId")) {
    // The tab the user looks at; 0 (or an id not listed) names none.
    if (auto id = idOf(current)) {
      if (remoteTab* tab = findTab(*id)) bringToFront(*tab);
    }
  } else {
    // An answer without it: the tabs where the user's own capture device is
    // on, the first listed in front.
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
      // Walked from the back because the last tab brought forward wins: with the device on in the
      // first and third tab, the third goes first and the first ends up in front.
      if (const remoteClient* own = it->own(); own != nullptr && own->inputHardware) bringToFront(*it);
    }
  }
  const remoteTab* shown = shownTab();
  // Set here and not through noteFront, which would do nothing if the same tab stayed in front; a
  // snapshot begins a new roster start in any case.
  frontId_ = shown != nullptr ? shown->id : -1;
  // The answer lists everyone: nothing is announced after it.
  newRosterStart(now, false);
}

void remoteAppsModel::loadSnapshot(const json& payload, uint32_t now) {
  const json* connections = member(payload, "connections");
  // Returns before anything is touched, so an answer without connections keeps the present tabs.
  if (connections == nullptr || !connections->is_array()) return;
  beginSnapshot();
  size_t index = 0;
  for (const json& entry : *connections) {
    if (!takesConnection(index)) break;
    if (auto own = idOf(member(entry, "clientId"))) snapshotOwnClient(index, *own);
    if (const json* clients = member(entry, "clientInfos"); clients != nullptr && clients->is_array()) {
      // The result is ignored on purpose: after others are refused, the user's own entry may still
      // follow.
      for (const json& item : *clients) snapshotClient(index, item);
    }
    if (const json* info = member(entry, "channelInfos")) {
      // Shared by all the lists: the first channel that does not fit ends the reading of channels
      // for this connection.
      bool room = true;
      auto add = [&](const json* list) {
        if (list == nullptr || !list->is_array()) return;
        for (const json& item : *list) {
          if (!room || !(room = snapshotChannel(index, item))) return;
        }
      };
      add(member(*info, "rootChannels"));
      if (const json* subs = member(*info, "subChannels"); subs != nullptr && subs->is_object()) {
        for (const jsonMember& item : subs->members()) add(&item.value);
      }
    }
    snapshotConnection(index, entry);
    ++index;
  }
  finishSnapshot(payload, now);
}

void remoteAppsModel::newRosterStart(uint32_t now, bool announcementsFollow) {
  rosterStart_ = nextRosterStart();
  announcing_ = announcementsFollow;
  startedAt_ = now;
  lastAnnouncementAt_ = now;
}

// To be called after whatever may alter a tab's status or frontMark; -1 stands for no tab shown.
void remoteAppsModel::noteFront(uint32_t now) {
  const remoteTab* shown = shownTab();
  int64_t id = shown != nullptr ? shown->id : -1;
  if (id == frontId_) return;
  frontId_ = id;
  // A tab already there (a switch) is known whole; one just established
  // announces everyone next.
  newRosterStart(now, shown != nullptr && justEstablished_ == shown->id);
}

// A message without a type or an object as payload changes nothing. Only connectStatusChanged can
// make a tab; other events for an unknown tab are dropped.
modelChange remoteAppsModel::applyEvent(const json& message, uint32_t now) {
  modelChange change;
  auto type = textOf(member(message, "type"), 64);
  const json* payloadField = member(message, "payload");
  if (!type || payloadField == nullptr || !payloadField->is_object()) return change;
  const json& payload = *payloadField;

  if (*type == "connectStatusChanged") {
    remoteTab* tab = tabFor(payload, true);
    if (tab == nullptr) return change;
    // Kept for the comparison below, so that a repeated established status does not pull the tab
    // to the front again.
    const int before = tab->status;
    if (auto status = idOf(member(payload, "status"))) tab->status = static_cast<int>(*status);
    if (tab->status == 0) {
      tab->clients.clear();
      tab->channels.clear();
      tab->frontMark = 0;
      tab->ownClientId = -1;
      // A name is of the connection: the next one names its own.
      tab->serverName.clear();
    }
    if (const json* info = member(payload, "info"); info != nullptr && info->is_object()) {
      loadConnection(*tab, *info);
      // Comes after loadConnection, so this name wins over the one in the properties.
      if (auto name = textOf(member(*info, "serverName"))) tab->serverName = std::move(*name);
    }
    // The client puts a tab it just connected in front.
    if (tab->status == kTabEstablished && before != kTabEstablished) {
      bringToFront(*tab);
      justEstablished_ = tab->id;
    }
    noteFront(now);
    // Valid for the one noteFront call only; otherwise a later switch back to this tab would pass
    // for a new connection.
    justEstablished_ = -1;
    return change;
  }

  remoteTab* tab = tabFor(payload, false);
  if (tab == nullptr) return change;
  // Someone talks, moves or leaves: the session is live, whatever comes
  // from channel 0 after this is a join.
  if (tab->id == frontId_ && (*type == "talkStatusChanged" ||
                              (*type == "clientMoved" &&
                               idOf(member(payload, "oldChannelId")) != std::optional<int64_t>(0)))) {
    // A move that names no old channel counts as live too, since a missing id is not equal to 0.
    announcing_ = false;
  }
  if (*type == "talkStatusChanged") {
    auto clientId = idOf(member(payload, "clientId"));
    remoteClient* client = clientId ? tab->findClient(*clientId) : nullptr;
    if (client != nullptr) {
      if (auto status = idOf(member(payload, "status"))) {
        // As a number, 1 means talking and any other value means silent; a status that is no
        // number is tried as a flag.
        client->talking = *status == 1;
      } else {
        setFlag(client->talking, member(payload, "status"));
      }
    }
  } else if (*type == "clientMoved") {
    auto clientId = idOf(member(payload, "clientId"));
    auto newChannel = idOf(member(payload, "newChannelId"));
    if (!clientId || !newChannel) return change;
    // Channel 0 means the person left the server. Removing them cannot change which tab is shown,
    // so noteFront is not needed.
    if (*newChannel == 0) {
      erase(tab->clients, *clientId);
      return change;
    }
    bool made = false;
    remoteClient* client = addClient(*tab, *clientId, &made);
    if (client == nullptr) return change;
    client->channelId = *newChannel;
    if (const json* properties = member(payload, "properties")) {
      change = applyProperties(*tab, *client, *properties, made);
    }
    // The announcements right after the tab in front started: its roster's
    // start, so a new start that takes them in.
    if (made && announcing_ && idOf(member(payload, "oldChannelId")) == std::optional<int64_t>(0) &&
        tab->id == frontId_ && now - lastAnnouncementAt_ < kAnnouncementGapMs &&
        now - startedAt_ < kAnnouncementsLongestMs) {
      // Each arrival counted here renews the short gap, but startedAt_ stays, so even a steady
      // stream stops counting after kAnnouncementsLongestMs. Someone already known does not count.
      rosterStart_ = nextRosterStart();
      lastAnnouncementAt_ = now;
    }
  } else if (*type == "clientPropertiesUpdated") {
    auto clientId = idOf(member(payload, "clientId"));
    remoteClient* client = clientId ? tab->findClient(*clientId) : nullptr;
    const json* properties = member(payload, "properties");
    if (client != nullptr && properties != nullptr) {
      change = applyProperties(*tab, *client, *properties, false);
    }
  } else if (*type == "clientSelfPropertyUpdated") {
    auto flag = textOf(member(payload, "flag"), 64);
    remoteClient* own = tab->findClient(tab->ownClientId);
    if (!flag || own == nullptr) return change;
    // The single flag is wrapped as an object to take the same path as other updates: flag
    // inputMuted with newValue true becomes one property, inputMuted: true. Without a newValue the
    // object stays empty and nothing changes.
    json properties = json::object();
    if (const json* value = member(payload, "newValue")) properties.set(*flag, *value);
    change = applyProperties(*tab, *own, properties, false);
  } else if (*type == "serverPropertiesUpdated") {
    if (const json* properties = member(payload, "properties")) {
      if (auto name = textOf(member(*properties, "name"))) tab->serverName = std::move(*name);
    }
  } else if (*type == "channels") {
    if (const json* info = member(payload, "info")) loadChannels(*tab, *info);
  } else if (*type == "channelPropertiesUpdated") {
    auto channelId = idOf(member(payload, "channelId"));
    const json* properties = member(payload, "properties");
    if (!channelId || properties == nullptr) return change;
    auto name = textOf(member(*properties, "name"));
    if (!name) return change;
    // A channel not listed yet is made here with its name; its parent is filled in when a channel
    // list names it.
    if (remoteChannel* channel = upsert(tab->channels, *channelId, kMaxRemoteChannels)) {
      channel->name = std::move(*name);
    }
  }
  // Needed here because applyProperties may have brought this tab to the front.
  noteFront(now);
  return change;
}

const remoteTab* remoteAppsModel::shownTab() const {
  const remoteTab* best = nullptr;
  for (const auto& tab : tabs_) {
    if (tab.status != kTabEstablished) continue;
    // Strictly greater, so among equal marks the first tab in the list is shown.
    if (best == nullptr || tab.frontMark > best->frontMark) best = &tab;
  }
  return best;
}

// One established tab is enough for false, whatever the others do: statuses 0 and 2 give true, 0
// alone gives false.
bool remoteAppsModel::connecting() const {
  bool any = false;
  for (const auto& tab : tabs_) {
    if (tab.status == kTabEstablished) return false;
    if (tab.status >= 1 && tab.status <= 3) any = true;
  }
  return any;
}

}  // namespace Murmurel
