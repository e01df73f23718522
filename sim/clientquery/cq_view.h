// One server tab as ClientQuery shows it, made from a simulated world, and
// the events a client sends when one such view becomes the next. The world
// keeps 8-bit names and TeamSpeak 2's flag bits; here they become UTF-8
// and the client_* fields. Duplicate player ids show once (the first);
// speakers without a player have no form in this protocol and are left out.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/world/scenario.h"
#include "sim/world/world.h"

namespace Murmurel::sim {

struct cqClient {
  int32_t clid = 0;
  int32_t cid = 0;
  std::string nickname;  // UTF-8
  int32_t flags = 0;     // the world's bits
  bool talking = false;
};

struct cqChannel {
  int32_t cid = 0;
  int32_t pid = 0;
  std::string name;  // UTF-8
};

struct cqTabView {
  bool exists = false;
  bool connected = false;
  std::string serverName;  // UTF-8
  int32_t userClid = 0;
  std::vector<cqChannel> channels;
  // In order of joining, one per clid.
  std::vector<cqClient> clients;
  // clid -> position in clients, filled by viewOf so that a crowd is
  // looked up fast; a view built by hand leaves it empty and is searched.
  std::unordered_map<int32_t, std::size_t> index;

  const cqClient* client(int32_t clid) const;
  const cqChannel* channel(int32_t cid) const;
};

// rawNames: the world's bytes as they are, not converted to UTF-8 (text a
// client must take as not UTF-8).
cqTabView viewOf(const simWorld& world, bool rawNames = false);

// What the events of one tab say; `line` without its line end.
struct cqEvent {
  int32_t tab = 0;
  std::string name;
  std::string line;
};

// The events that take `before` to `after` on tab `tab`, in the order a
// client sends them. `notes` are the poll's leave and move commands with a
// reason (their ids are the world's player ids).
void diffViews(int32_t tab, const cqTabView& before, const cqTabView& after,
               const std::vector<command>& notes, std::vector<cqEvent>& events);
// The events of a tab coming up connected: connect status, the channel
// list, everybody entering view, who talks, established.
void connectEvents(int32_t tab, const cqTabView& view, std::vector<cqEvent>& events);

// One client's fields for clientlist and channelclientlist.
std::string listEntry(const cqClient& client, bool voice, bool away, bool uid);
// The client_* fields of an enter event.
std::string enterFields(const cqClient& client);
std::string uniqueIdOf(int32_t clid);

}  // namespace Murmurel::sim
