/*
 * Builds the view in place from the session's shown tab, reusing the strings and list slots of the
 * fill before. The connection state, notice and serial are set for any session, or none; the user,
 * channel and people need the user's own client in an established tab and are emptied without it.
 * Names pass through the cache, whose beginFill and endFill enclose the two people lists.
 */
#include "teamspeak/clients/ts5/remote_apps_view.h"

#include <algorithm>
#include <atomic>

#include "platform/text.h"

namespace Murmurel {

namespace {

// Starts at 1, so 0 stays the mark of a view never filled. Only uniqueness matters, so relaxed
// order is enough.
std::atomic<uint64_t> gViewSerial{1};

void fillPerson(remotePerson& person, const remoteClient& client, remoteNameCache& names) {
  const remoteNameCache::name& name = names.of(client.id, client.nickname);
  person.id = client.id;
  person.name.assign(client.nickname);
  person.talking = client.talking;
  person.inputMuted = client.inputMuted;
  person.outputMuted = client.outputMuted;
  person.away = client.away;
  person.pageName.assign(name.page);
  person.nameVersion = name.version;
}

void fillPeople(std::vector<remotePerson>& people, const remoteTab& tab, bool channelOnly,
                int64_t channelId, remoteNameCache& names) {
  size_t count = 0;
  for (const remoteClient& client : tab.clients) {
    if (channelOnly && client.channelId != channelId) continue;
    // Old slots are overwritten first and new ones made only when they run out; the resize below
    // cuts what is left over. The order is that of tab.clients, by id.
    if (count == people.size()) people.emplace_back();
    fillPerson(people[count++], client, names);
  }
  people.resize(count);
}

// Converted only when the text differs from what the view held.
void convertText(const std::string& utf8, std::string& held, std::u16string& page) {
  // An empty page beside a text that is not empty is converted again, even when the text is
  // unchanged.
  if (held == utf8 && !(page.empty() && !utf8.empty())) return;
  held.assign(utf8);
  page = platform::Utf8ToUtf16(utf8);
}

}  // namespace

void fillRemoteView(const remoteAppsSession* session, connectionState link, remoteNameCache& names,
                    remoteAppsView& view) {
  view.serial = gViewSerial.fetch_add(1, std::memory_order_relaxed);
  view.connected = false;
  view.rosterStart = 0;
  convertText(session != nullptr ? session->notice() : std::string(), view.notice, view.pageNotice);
  view.noticeSerial = session != nullptr ? session->noticeSerial() : 0;
  const remoteTab* tab = nullptr;
  view.connection = link;
  if (session != nullptr && session->phase() == remoteAppsPhase::approved) {
    tab = session->model().shownTab();
    view.connection = session->model().connecting() ? connectionState::connecting
                                                     : connectionState::disconnected;
    view.rosterStart = session->model().rosterStart();
  }
  // The user can be missing from an established tab, as while ownClientId is still -1; the state
  // set above then stands.
  const remoteClient* own = tab != nullptr && tab->status == kTabEstablished ? tab->own() : nullptr;
  if (own != nullptr) view.connection = connectionState::connected;
  if (own == nullptr) {
    convertText(std::string(), view.serverName, view.pageServerName);
    convertText(std::string(), view.channelName, view.pageChannelName);
    convertText(std::string(), view.nickname, view.pageNickname);
    view.ownId = -1;
    view.speaking = view.inputMuted = view.outputMuted = false;
    view.away = view.commander = view.recording = false;
    view.channelPeople.clear();
    view.serverPeople.clear();
    view.speakers.clear();
    return;
  }
  view.connected = true;
  convertText(tab->serverName, view.serverName, view.pageServerName);
  const remoteChannel* channel = tab->findChannel(own->channelId);
  convertText(channel != nullptr ? channel->name : std::string(), view.channelName,
              view.pageChannelName);
  convertText(own->nickname, view.nickname, view.pageNickname);
  view.ownId = own->id;
  view.speaking = own->talking;
  view.inputMuted = own->inputMuted;
  view.outputMuted = own->outputMuted;
  view.away = own->away;
  view.commander = own->commander;
  view.recording = own->recording;
  names.beginFill();
  fillPeople(view.channelPeople, *tab, true, own->channelId, names);
  fillPeople(view.serverPeople, *tab, false, 0, names);
  names.endFill(tab->clients.size());
  // Who speaks, in the order they came into view; the slots of the view's
  // speakers are kept, so a fill with no more speakers needs no memory.
  size_t count = 0;
  // These names were all asked for while serverPeople was filled, so the cache still holds them
  // after endFill and converts nothing here.
  for (const remoteClient& client : tab->clients) {
    if (!client.talking || client.id == own->id) continue;
    if (count == view.speakers.size()) view.speakers.emplace_back();
    fillPerson(view.speakers[count++], client, names);
  }
  view.speakers.resize(count);
  // remotePerson carries no arrival, so it is looked up by id; each speaker came from this tab, so
  // findClient cannot give null. Ids 3 and 7 with arrivals 9 and 4 end up as 7, 3.
  std::sort(view.speakers.begin(), view.speakers.end(),
            [tab](const remotePerson& a, const remotePerson& b) {
              return tab->findClient(a.id)->arrival < tab->findClient(b.id)->arrival;
            });
}

}  // namespace Murmurel
