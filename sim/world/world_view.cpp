/*
 * Copies the simulated world into records with names in the face's text form, and finds those
 * records by id. The view of a runner is built tab by tab, with its own world as tab 1. Pointers
 * from the lookups lead into the view and last no longer than it.
 */
#include "sim/world/world_view.h"

#include "sim/world/world_runner.h"

namespace Murmurel::sim {

const viewClient* tabView::client(int32_t id) const {
  if (!index.empty()) {
    auto found = index.find(id);
    return found == index.end() ? nullptr : &clients[found->second];
  }
  for (const viewClient& c : clients) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const viewChannel* tabView::channel(int32_t id) const {
  for (const viewChannel& c : channels) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

tabView viewOf(const simWorld& world, nameForm form) {
  tabView view;
  view.exists = world.state != clientState::notRunning;
  view.connected = world.state == clientState::connected;
  if (!view.connected) return view;
  view.serverName = form(world.serverName);
  view.userId = world.userId;
  for (const simChannel& channel : world.channels) {
    view.channels.push_back(viewChannel{channel.id, channel.parentId, form(channel.name)});
  }
  view.clients.reserve(world.players.size());
  view.index.reserve(world.players.size());
  for (const simPlayer& player : world.players) {
    // Stores the position that push_back fills next. emplace refuses an id already seen: ids 4, 7,
    // 4 give positions 0 and 1, and the second 4 is skipped.
    if (!view.index.emplace(player.id, view.clients.size()).second) continue;
    view.clients.push_back(
        viewClient{player.id, player.channelId, form(player.name), player.flags, player.speaking});
  }
  return view;
}

worldView viewOf(const simWorldRunner& runner, nameForm form) {
  worldView view;
  view.tabs[1] = viewOf(runner.world, form);
  for (const simTab& tab : runner.tabs) view.tabs[tab.id] = viewOf(tab.world, form);
  view.viewedTab = runner.viewedTab;
  return view;
}

}  // namespace Murmurel::sim
