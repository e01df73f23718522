// The world as ClientQuery shows it: the shared view of a tab
// (sim/world/world_view.h) with names in UTF-8, the fields of its list
// answers, and the events that tell what changed (sim/world/world_diff.h
// says what; this file writes it as ClientQuery lines). The world keeps
// 8-bit names and TeamSpeak 2's flag bits; here they become UTF-8 and the
// client_* fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/world/world_diff.h"
#include "sim/world/world_view.h"

namespace Murmurel::sim {

using cqTabView = tabView;
using cqClient = viewClient;
using cqChannel = viewChannel;

// rawNames: the world's bytes as they are, not converted to UTF-8 (text a
// client must take as not UTF-8).
nameForm cqNameForm(bool rawNames);
cqTabView viewOf(const simWorld& world, bool rawNames = false);

// What the events of one tab say; `line` without its line end.
struct cqEvent {
  int32_t tab = 0;
  std::string name;
  std::string line;
};

// The ClientQuery lines of each change, appended to `events`.
class cqEventWriter : public worldChanges {
 public:
  // mixedEnters: clients entering different channels in one poll share
  // one enter event.
  explicit cqEventWriter(std::vector<cqEvent>& events, bool mixedEnters = false)
      : events_(events), mixedEnters_(mixedEnters) {}

  void tabConnected(int32_t tab, const tabView& now) override;
  void tabDisconnected(int32_t tab) override;
  void serverRenamed(int32_t tab, const tabView& now) override;
  void channelAdded(int32_t tab, const viewChannel& channel) override;
  void channelMoved(int32_t tab, const viewChannel& channel) override;
  void channelRenamed(int32_t tab, const viewChannel& channel) override;
  void clientLeft(int32_t tab, const viewClient& before, int32_t reason) override;
  void clientsEntered(int32_t tab, const tabView& now,
                      const std::vector<const viewClient*>& entering) override;
  void clientMoved(int32_t tab, const viewClient& now, int32_t fromChannel, int32_t reason) override;
  void clientChanged(int32_t tab, const tabView& now, const viewClient& before,
                     const viewClient& after) override;
  void talkChanged(int32_t tab, const viewClient& now) override;
  void viewSwitched(const worldView& now, int32_t before) override;

 private:
  void add(int32_t tab, const char* name, std::string line);
  void status(int32_t tab, const char* status);

  std::vector<cqEvent>& events_;
  bool mixedEnters_;
};

// One client's fields for clientlist and channelclientlist.
std::string listEntry(const cqClient& client, bool voice, bool away, bool uid);
// The client_* fields of an enter event.
std::string enterFields(const cqClient& client);
std::string uniqueIdOf(int32_t clid);

}  // namespace Murmurel::sim
