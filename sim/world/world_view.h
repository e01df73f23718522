// The world as a voice client's query face shows it: per server tab, the
// server, the channels and one record per client id, with names already in
// the face's own text form. Every face that sends events keeps the view it
// last told and hands it with the new one to diffWorld (world_diff.h).
// Duplicate player ids show once (the first record); speakers without a
// player have no form in these protocols and are left out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/world/world.h"

namespace Murmurel::sim {

class simWorldRunner;

struct viewClient {
  int32_t id = 0;
  int32_t channelId = 0;
  std::string name;   // in the face's text form
  int32_t flags = 0;  // the world's bits
  bool talking = false;
};

struct viewChannel {
  int32_t id = 0;
  int32_t parentId = 0;
  std::string name;
};

struct tabView {
  bool exists = false;
  bool connected = false;
  std::string serverName;
  int32_t userId = 0;
  std::vector<viewChannel> channels;
  // In order of joining, one per id.
  std::vector<viewClient> clients;
  // id -> position in clients, filled by viewOf so that a crowd is looked
  // up fast; a view built by hand leaves it empty and is searched.
  std::unordered_map<int32_t, std::size_t> index;

  const viewClient* client(int32_t id) const;
  const viewChannel* channel(int32_t id) const;
};

// Every tab (1 is the world itself) and the one the user looks at.
struct worldView {
  std::map<int32_t, tabView> tabs;
  int32_t viewedTab = 1;
};

// How a face writes the world's 8-bit names.
using nameForm = std::string (*)(const std::string& raw);

tabView viewOf(const simWorld& world, nameForm form);
worldView viewOf(const simWorldRunner& runner, nameForm form);

}  // namespace Murmurel::sim
