/*
 * Keeps the state of the connection tabs, each with its clients and channels, from a full snapshot
 * followed by single events. loadSnapshot replaces all tabs; applyEvent then patches the one tab
 * its payload names and returns whether the own user's mute flags flipped. Clients and channels
 * stay in vectors sorted by id, which the lookups need for binary search, and their number is
 * bounded where entries are added. A growing hardware mark per tab records whose input hardware
 * came on last, and shownTab chooses by it.
 */
#include "teamspeak/clients/ts5/remote_apps_model.h"

#include <algorithm>

namespace Murmurel {

namespace {

// Gives the first item whose id is not below the one asked, which is also where a new item
// belongs: among ids 3 and 7, asking for 5 gives the place of 7. Callers must still compare the
// id.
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
  if (at != items.end() && at->id == id) return &*at;
  // Tested after the search, so a full list still hands out the entries it has and refuses only
  // new ones.
  if (items.size() >= limit) return nullptr;
  T item;
  item.id = id;
  // Inserting moves later items and may reallocate, so pointers from earlier calls must not be
  // used after this.
  return &*items.insert(at, std::move(item));
}

template <typename T>
void erase(std::vector<T>& items, int64_t id) {
  auto at = lowerBound(items, id);
  if (at != items.end() && at->id == id) items.erase(at);
}

// A missing or unreadable value leaves the target as it was. changed is only ever set to true, so
// the caller must start it at false.
void setFlag(bool& target, const json* value, bool* changed = nullptr) {
  if (auto flag = flagOf(value)) {
    if (changed != nullptr && *flag != target) *changed = true;
    target = *flag;
  }
}

}  // namespace

// The pointer goes into the sorted vector and holds only until a client is added or erased.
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

remoteClient* remoteAppsModel::addClient(remoteTab& tab, int64_t id) {
  // Looked up before upsert, which does not tell a found entry from a made one. Only a new client
  // takes an arrival number; one that merely changes channel keeps its own.
  bool known = tab.findClient(id) != nullptr;
  remoteClient* client = upsert(tab.clients, id, kMaxRemoteClients);
  if (client != nullptr && !known) client->arrival = nextArrival_++;
  return client;
}

remoteTab* remoteAppsModel::findTab(int64_t id) {
  for (auto& tab : tabs_) {
    if (tab.id == id) return &tab;
  }
  return nullptr;
}

// Only connectStatusChanged asks for creation; other events for an unknown tab are dropped. Null
// also comes back for an unreadable connectionId or when the tab limit is reached.
remoteTab* remoteAppsModel::tabFor(const json& payload, bool create) {
  auto id = idOf(member(payload, "connectionId"));
  if (!id) return nullptr;
  if (remoteTab* tab = findTab(*id)) return tab;
  if (!create || tabs_.size() >= kMaxRemoteTabs) return nullptr;
  tabs_.emplace_back();
  tabs_.back().id = *id;
  return &tabs_.back();
}

// Zero means off. A repeated "on" keeps the mark it has, so a tab moves ahead of the others only
// when its hardware really comes on after being off.
void remoteAppsModel::setHardware(remoteTab& tab, bool on) {
  if (!on) {
    tab.hardwareMark = 0;
  } else if (tab.hardwareMark == 0) {
    tab.hardwareMark = nextMark_++;
  }
}

// Applies just the fields present, so partial updates keep the rest. Mute changes are reported for
// the own client alone, which is why tab.ownClientId must be set before this runs.
modelChange remoteAppsModel::applyProperties(remoteTab& tab, remoteClient& client,
                                             const json& properties) {
  modelChange change;
  if (!properties.is_object()) return change;
  if (auto name = textOf(member(properties, "nickname"))) client.nickname = std::move(*name);
  bool own = client.id == tab.ownClientId;
  setFlag(client.inputMuted, member(properties, "inputMuted"), own ? &change.ownInputMuted : nullptr);
  setFlag(client.outputMuted, member(properties, "outputMuted"),
          own ? &change.ownOutputMuted : nullptr);
  setFlag(client.away, member(properties, "away"));
  setFlag(client.talking, member(properties, "flagTalking"));
  setFlag(client.commander, member(properties, "isChannelCommander"));
  setFlag(client.recording, member(properties, "isRecording"));
  bool hadHardware = client.inputHardware;
  setFlag(client.inputHardware, member(properties, "inputHardware"));
  // Only a flip of the own client's flag touches the mark; other users' hardware says nothing
  // about which tab is in use.
  if (own && client.inputHardware != hadHardware) setHardware(tab, client.inputHardware);
  return change;
}

// Replaces the whole channel list. An id listed twice updates the entry already made, and the
// later parentId wins; a missing parentId counts as 0.
void remoteAppsModel::loadChannels(remoteTab& tab, const json& info) {
  tab.channels.clear();
  auto add = [&](const json& list) {
    if (!list.is_array()) return;
    for (const json& entry : list) {
      auto id = idOf(member(entry, "id"));
      if (!id) continue;
      remoteChannel* channel = upsert(tab.channels, *id, kMaxRemoteChannels);
      // The list is full: the rest of this array is given up.
      if (channel == nullptr) return;
      channel->parentId = idOf(member(entry, "parentId")).value_or(0);
      if (const json* properties = member(entry, "properties")) {
        if (auto name = textOf(member(*properties, "name"))) channel->name = std::move(*name);
      }
    }
  };
  if (const json* roots = member(info, "rootChannels")) add(*roots);
  // subChannels is an object whose values are arrays of channels. Its keys are not needed, since
  // each entry carries its own parentId.
  if (const json* subs = member(info, "subChannels"); subs != nullptr && subs->is_object()) {
    for (const auto& item : subs->items()) add(item.value());
  }
}

void remoteAppsModel::loadConnection(remoteTab& tab, const json& entry) {
  // Read before the clients, because applyProperties compares each client with it to find the own
  // one.
  if (auto own = idOf(member(entry, "clientId"))) tab.ownClientId = *own;
  if (auto status = idOf(member(entry, "status"))) tab.status = static_cast<int>(*status);
  if (const json* properties = member(entry, "properties")) {
    if (auto name = textOf(member(*properties, "name"))) tab.serverName = std::move(*name);
  }
  if (const json* channels = member(entry, "channelInfos")) loadChannels(tab, *channels);
  const json* clients = member(entry, "clientInfos");
  // Without a client array the known clients and the hardware mark stay, so an entry with only a
  // status or a name does not empty the tab.
  if (clients == nullptr || !clients->is_array()) return;
  tab.clients.clear();
  tab.hardwareMark = 0;
  // The bound is applied while reading, so a huge list costs only its parse.
  for (const json& item : *clients) {
    auto id = idOf(member(item, "id"));
    if (!id) continue;
    remoteClient* client = addClient(tab, *id);
    if (client == nullptr) break;
    // For an id listed twice, a second entry without a channel keeps the channel from the first.
    client->channelId = idOf(member(item, "channelId")).value_or(client->channelId);
    if (const json* properties = member(item, "properties")) applyProperties(tab, *client, *properties);
  }
  // applyProperties marks only on a flip, so this covers an own client whose flag is on without
  // one. If the mark is already set, nothing changes.
  if (const remoteClient* own = tab.own(); own != nullptr && own->inputHardware) {
    setHardware(tab, true);
  }
}

// Old tabs are dropped only once the payload proves to hold a list. The first pass makes the tabs
// in listed order, which shownTab falls back on; the second fills them from the back. With A and B
// both on, B is marked first and A gets the higher mark, so A is shown.
void remoteAppsModel::loadSnapshot(const json& payload) {
  const json* connections = member(payload, "connections");
  if (connections == nullptr || !connections->is_array()) return;
  tabs_.clear();
  // Listed last gets the oldest mark, so among tabs whose hardware is on
  // in the snapshot the first listed is shown.
  for (const json& entry : *connections) {
    auto id = idOf(member(entry, "id"));
    // A repeated id makes no second tab. Its entries all load into the one tab, the first listed
    // coming last and so overwriting the fields it carries.
    if (!id || findTab(*id) != nullptr) continue;
    if (tabs_.size() >= kMaxRemoteTabs) break;
    tabs_.emplace_back();
    tabs_.back().id = *id;
  }
  for (auto it = connections->rbegin(); it != connections->rend(); ++it) {
    auto id = idOf(member(*it, "id"));
    if (!id) continue;
    if (remoteTab* tab = findTab(*id)) loadConnection(*tab, *it);
  }
}

// Unknown types and payloads lacking the needed ids change nothing. The result stays at its
// defaults except where applyProperties ran on the own client.
modelChange remoteAppsModel::applyEvent(const json& message) {
  modelChange change;
  auto type = textOf(member(message, "type"), 64);
  const json* payloadField = member(message, "payload");
  if (!type || payloadField == nullptr || !payloadField->is_object()) return change;
  const json& payload = *payloadField;

  if (*type == "connectStatusChanged") {
    remoteTab* tab = tabFor(payload, true);
    if (tab == nullptr) return change;
    if (auto status = idOf(member(payload, "status"))) tab->status = static_cast<int>(*status);
    // Status 0 empties the tab but keeps it in the list with its server name. This comes before
    // info is loaded, so details sent in the same message survive.
    if (tab->status == 0) {
      tab->clients.clear();
      tab->channels.clear();
      tab->hardwareMark = 0;
      tab->ownClientId = -1;
    }
    if (const json* info = member(payload, "info"); info != nullptr && info->is_object()) {
      loadConnection(*tab, *info);
    }
    return change;
  }

  remoteTab* tab = tabFor(payload, false);
  if (tab == nullptr) return change;
  if (*type == "talkStatusChanged") {
    auto clientId = idOf(member(payload, "clientId"));
    remoteClient* client = clientId ? tab->findClient(*clientId) : nullptr;
    if (client != nullptr) {
      // As a number only 1 means talking, so 2 counts as silent. idOf does not read true or false,
      // and those go to setFlag instead.
      if (auto status = idOf(member(payload, "status"))) {
        client->talking = *status == 1;
      } else {
        setFlag(client->talking, member(payload, "status"));
      }
    }
  } else if (*type == "clientMoved") {
    auto clientId = idOf(member(payload, "clientId"));
    auto newChannel = idOf(member(payload, "newChannelId"));
    if (!clientId || !newChannel) return change;
    // A move to channel 0 means the client has left, so it is removed rather than placed.
    if (*newChannel == 0) {
      erase(tab->clients, *clientId);
      return change;
    }
    // A client not seen before is made here, since a move is also how newcomers appear. At the
    // client limit the event is dropped.
    remoteClient* client = addClient(*tab, *clientId);
    if (client == nullptr) return change;
    client->channelId = *newChannel;
    if (const json* properties = member(payload, "properties")) {
      change = applyProperties(*tab, *client, *properties);
    }
  } else if (*type == "clientPropertiesUpdated") {
    auto clientId = idOf(member(payload, "clientId"));
    remoteClient* client = clientId ? tab->findClient(*clientId) : nullptr;
    const json* properties = member(payload, "properties");
    if (client != nullptr && properties != nullptr) change = applyProperties(*tab, *client, *properties);
  } else if (*type == "clientSelfPropertyUpdated") {
    auto flag = textOf(member(payload, "flag"), 64);
    remoteClient* own = tab->findClient(tab->ownClientId);
    if (!flag || own == nullptr) return change;
    // The single flag is wrapped as a one-member properties object, so it takes the same path as a
    // full update, with the same mute report and hardware mark. Without newValue the object stays
    // empty and nothing changes.
    json properties = json::object();
    if (const json* value = member(payload, "newValue")) properties[*flag] = *value;
    change = applyProperties(*tab, *own, properties);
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
    // A name may arrive for a channel not listed yet; it is then made here, and its parent is not
    // set until a channel list brings it.
    if (remoteChannel* channel = upsert(tab->channels, *channelId, kMaxRemoteChannels)) {
      channel->name = std::move(*name);
    }
  }
  return change;
}

// Among established tabs the highest mark wins, meaning the hardware that came on last: marks 0, 4
// and 6 give the third. With no mark it is the first established tab, then the first tab of
// whatever status, and null when there are none. The pointer is good only until the tabs change.
const remoteTab* remoteAppsModel::shownTab() const {
  const remoteTab* best = nullptr;
  const remoteTab* firstEstablished = nullptr;
  for (const auto& tab : tabs_) {
    if (tab.status != kTabEstablished) continue;
    if (firstEstablished == nullptr) firstEstablished = &tab;
    if (tab.hardwareMark != 0 && (best == nullptr || tab.hardwareMark > best->hardwareMark)) best = &tab;
  }
  if (best != nullptr) return best;
  if (firstEstablished != nullptr) return firstEstablished;
  return tabs_.empty() ? nullptr : &tabs_.front();
}

}  // namespace Murmurel
