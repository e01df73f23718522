#include "teamspeak/clients/ts5/remote_apps_view.h"

#include <algorithm>

namespace Murmurel {

namespace {

void fillPeople(std::vector<remotePerson>& people, const remoteTab& tab, bool channelOnly,
                int64_t channelId) {
  size_t count = 0;
  for (const remoteClient& client : tab.clients) {
    if (channelOnly && client.channelId != channelId) continue;
    if (count == people.size()) people.emplace_back();
    remotePerson& person = people[count++];
    person.id = client.id;
    person.name.assign(client.nickname);
    person.talking = client.talking;
  }
  people.resize(count);
}

}  // namespace

void fillRemoteView(const remoteAppsSession* session, connectionState link, remoteAppsView& view) {
  view.connected = false;
  view.notice.assign(session != nullptr ? session->notice() : std::string());
  view.noticeSerial = session != nullptr ? session->noticeSerial() : 0;
  const remoteTab* tab = nullptr;
  if (session != nullptr && session->phase() == remoteAppsPhase::approved) {
    tab = session->model().shownTab();
    view.connection = connectionState::disconnected;
  } else {
    view.connection = link;
  }
  const remoteClient* own = tab != nullptr && tab->status == kTabEstablished ? tab->own() : nullptr;
  if (own == nullptr) {
    view.serverName.clear();
    view.channelName.clear();
    view.nickname.clear();
    view.ownId = -1;
    view.speaking = view.inputMuted = view.outputMuted = false;
    view.away = view.commander = view.recording = false;
    view.channelPeople.clear();
    view.serverPeople.clear();
    view.speakers.clear();
    return;
  }
  view.connected = true;
  view.connection = connectionState::connected;
  view.serverName.assign(tab->serverName);
  const remoteChannel* channel = tab->findChannel(own->channelId);
  view.channelName.assign(channel != nullptr ? channel->name : std::string());
  view.nickname.assign(own->nickname);
  view.ownId = own->id;
  view.speaking = own->talking;
  view.inputMuted = own->inputMuted;
  view.outputMuted = own->outputMuted;
  view.away = own->away;
  view.commander = own->commander;
  view.recording = own->recording;
  fillPeople(view.channelPeople, *tab, true, own->channelId);
  fillPeople(view.serverPeople, *tab, false, 0);
  std::vector<const remoteClient*> talking;
  for (const remoteClient& client : tab->clients) {
    if (client.talking && client.id != own->id) talking.push_back(&client);
  }
  std::sort(talking.begin(), talking.end(),
            [](const remoteClient* a, const remoteClient* b) { return a->arrival < b->arrival; });
  view.speakers.resize(talking.size());
  for (size_t i = 0; i < talking.size(); ++i) {
    view.speakers[i].id = talking[i]->id;
    view.speakers[i].name.assign(talking[i]->nickname);
    view.speakers[i].talking = true;
  }
}

}  // namespace Murmurel
