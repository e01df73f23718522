#include "sim/clientquery/cq_view.h"

#include <algorithm>

#include "sim/clientquery/cq_text.h"
#include "teamspeak/clients/ts2/player_flags.h"

namespace Murmurel::sim {
namespace {

// The flags ClientQuery reports, with their fields.
struct flagField {
  int32_t bit;
  const char* key;
};
constexpr flagField kFlagFields[] = {
    {kFlagMicMuted, "client_input_muted"},
    {kFlagOutputMuted, "client_output_muted"},
    {kFlagAway, "client_away"},
    {kFlagChannelCommander, "client_is_channel_commander"},
    {kFlagRecording, "client_is_recording"},
};

long long bit(int32_t flags, int32_t mask) { return (flags & mask) != 0 ? 1 : 0; }

std::string head(const char* name, int32_t tab) {
  std::string line = name;
  appendField(line, "schandlerid", tab);
  return line;
}

void add(std::vector<cqEvent>& events, int32_t tab, const char* name, std::string line) {
  events.push_back(cqEvent{tab, name, std::move(line)});
}

void addStatus(std::vector<cqEvent>& events, int32_t tab, const char* status) {
  std::string line = head("notifyconnectstatuschange", tab);
  appendField(line, "status", status);
  appendField(line, "error", 0);
  add(events, tab, "notifyconnectstatuschange", std::move(line));
}

void appendInvoker(std::string& line) {
  appendField(line, "invokerid", 0);
  appendField(line, "invokername", "Server");
  appendField(line, "invokeruid", "serveradmin");
}

// The last reason given in this poll for the player's leave or move.
int32_t reasonFor(const std::vector<command>& notes, commandKind kind, int32_t clid,
                  int32_t userClid, int32_t otherwise) {
  int32_t reason = otherwise;
  for (const command& note : notes) {
    int32_t id = note.isUser ? userClid : note.id;
    if (note.kind == kind && id == clid && note.reason >= 0) reason = note.reason;
  }
  return reason;
}

// Clients entering one channel together share an event (at most this many
// in one, so that a crowd comes in lines of some 50 KiB, not one huge line).
constexpr std::size_t kEntriesPerEnterEvent = 100;

// One enter event per channel, the clients listed with |; only the first
// entry carries cfid, ctid and reasonid.
void enterEvents(int32_t tab, const std::vector<const cqClient*>& entering,
                 std::vector<cqEvent>& events) {
  std::vector<int32_t> channels;
  for (const cqClient* c : entering) {
    if (std::find(channels.begin(), channels.end(), c->cid) == channels.end()) {
      channels.push_back(c->cid);
    }
  }
  for (int32_t cid : channels) {
    std::string line;
    std::size_t entries = 0;
    bool first = true;
    for (const cqClient* c : entering) {
      if (c->cid != cid) continue;
      if (entries == kEntriesPerEnterEvent) {
        add(events, tab, "notifycliententerview", std::move(line));
        entries = 0;
      }
      if (entries++ == 0) {
        line = head("notifycliententerview", tab);
        first = true;
      }
      if (first) {
        appendField(line, "cfid", 0);
        appendField(line, "ctid", cid);
        appendField(line, "reasonid", 0);
        line += ' ';
        first = false;
      } else {
        line += '|';
      }
      std::string entry;
      appendField(entry, "clid", c->clid);
      line += entry + ' ' + enterFields(*c);
    }
    add(events, tab, "notifycliententerview", std::move(line));
  }
}

void talkEvent(int32_t tab, const cqClient& c, std::vector<cqEvent>& events) {
  std::string line = head("notifytalkstatuschange", tab);
  appendField(line, "status", c.talking ? 1 : 0);
  appendField(line, "isreceivedwhisper", 0);
  appendField(line, "clid", c.clid);
  add(events, tab, "notifytalkstatuschange", std::move(line));
}

}  // namespace

const cqClient* cqTabView::client(int32_t clid) const {
  if (!index.empty()) {
    auto found = index.find(clid);
    return found == index.end() ? nullptr : &clients[found->second];
  }
  for (const cqClient& c : clients) {
    if (c.clid == clid) return &c;
  }
  return nullptr;
}

const cqChannel* cqTabView::channel(int32_t cid) const {
  for (const cqChannel& c : channels) {
    if (c.cid == cid) return &c;
  }
  return nullptr;
}

cqTabView viewOf(const simWorld& world, bool rawNames) {
  auto text = [rawNames](const std::string& name) { return rawNames ? name : ansiToUtf8(name); };
  cqTabView view;
  view.exists = world.state != clientState::notRunning;
  view.connected = world.state == clientState::connected;
  if (!view.connected) return view;
  view.serverName = text(world.serverName);
  view.userClid = world.userId;
  for (const simChannel& channel : world.channels) {
    view.channels.push_back(cqChannel{channel.id, channel.parentId, text(channel.name)});
  }
  view.clients.reserve(world.players.size());
  view.index.reserve(world.players.size());
  for (const simPlayer& player : world.players) {
    if (!view.index.emplace(player.id, view.clients.size()).second) continue;
    view.clients.push_back(cqClient{player.id, player.channelId, text(player.name),
                                    player.flags, player.speaking});
  }
  return view;
}

std::string uniqueIdOf(int32_t clid) {
  // Unique ids are base64 and end in '=': a value that holds '='.
  return "simUid" + std::to_string(static_cast<uint32_t>(clid)) + "Xw=";
}

std::string listEntry(const cqClient& c, bool voice, bool away, bool uid) {
  std::string entry;
  appendField(entry, "clid", c.clid);
  appendField(entry, "cid", c.cid);
  appendField(entry, "client_database_id", static_cast<long long>(c.clid) + 100);
  appendField(entry, "client_nickname", c.nickname);
  appendField(entry, "client_type", 0);
  if (uid) appendField(entry, "client_unique_identifier", uniqueIdOf(c.clid));
  if (away) {
    appendField(entry, "client_away", bit(c.flags, kFlagAway));
    appendField(entry, "client_away_message", "");
  }
  if (voice) {
    appendField(entry, "client_flag_talking", c.talking ? 1 : 0);
    appendField(entry, "client_input_muted", bit(c.flags, kFlagMicMuted));
    appendField(entry, "client_output_muted", bit(c.flags, kFlagOutputMuted));
    appendField(entry, "client_input_hardware", 1);
    appendField(entry, "client_output_hardware", 1);
    appendField(entry, "client_talk_power", 0);
    appendField(entry, "client_is_talker", 0);
    appendField(entry, "client_is_priority_speaker", 0);
    appendField(entry, "client_is_recording", bit(c.flags, kFlagRecording));
    appendField(entry, "client_is_channel_commander", bit(c.flags, kFlagChannelCommander));
    appendField(entry, "client_is_muted", 0);
  }
  return entry;
}

std::string enterFields(const cqClient& c) {
  std::string fields;
  appendField(fields, "client_unique_identifier", uniqueIdOf(c.clid));
  appendField(fields, "client_nickname", c.nickname);
  appendField(fields, "client_input_muted", bit(c.flags, kFlagMicMuted));
  appendField(fields, "client_output_muted", bit(c.flags, kFlagOutputMuted));
  appendField(fields, "client_outputonly_muted", 0);
  appendField(fields, "client_input_hardware", 1);
  appendField(fields, "client_output_hardware", 1);
  appendField(fields, "client_is_recording", bit(c.flags, kFlagRecording));
  appendField(fields, "client_database_id", static_cast<long long>(c.clid) + 100);
  appendField(fields, "client_away", bit(c.flags, kFlagAway));
  appendField(fields, "client_away_message", "");
  appendField(fields, "client_type", 0);
  appendField(fields, "client_talk_power", 0);
  appendField(fields, "client_is_talker", 0);
  appendField(fields, "client_is_priority_speaker", 0);
  appendField(fields, "client_is_channel_commander", bit(c.flags, kFlagChannelCommander));
  appendField(fields, "client_description", "");
  return fields;
}

void connectEvents(int32_t tab, const cqTabView& view, std::vector<cqEvent>& events) {
  addStatus(events, tab, "connecting");
  addStatus(events, tab, "connected");
  addStatus(events, tab, "connection_establishing");
  std::string list = head("channellist", tab);
  for (std::size_t i = 0; i < view.channels.size(); ++i) {
    const cqChannel& ch = view.channels[i];
    std::string entry;
    appendField(entry, "cid", ch.cid);
    appendField(entry, "cpid", ch.pid);
    appendField(entry, "channel_name", ch.name);
    appendField(entry, "channel_order", 0);
    list += (i == 0 ? " " : "|") + entry;
  }
  add(events, tab, "channellist", std::move(list));
  add(events, tab, "channellistfinished", head("channellistfinished", tab));
  std::vector<const cqClient*> everybody;
  for (const cqClient& c : view.clients) everybody.push_back(&c);
  enterEvents(tab, everybody, events);
  for (const cqClient& c : view.clients) {
    if (c.talking) talkEvent(tab, c, events);
  }
  addStatus(events, tab, "connection_established");
}

void diffViews(int32_t tab, const cqTabView& before, const cqTabView& after,
               const std::vector<command>& notes, std::vector<cqEvent>& events) {
  if (!after.connected) {
    if (before.connected) addStatus(events, tab, "disconnected");
    return;
  }
  // A new own client means the client connected again.
  if (before.connected && before.userClid != after.userClid) {
    addStatus(events, tab, "disconnected");
  }
  if (!before.connected || before.userClid != after.userClid) {
    connectEvents(tab, after, events);
    return;
  }

  if (before.serverName != after.serverName) {
    std::string line = head("notifyserveredited", tab);
    appendField(line, "reasonid", 10);
    appendInvoker(line);
    appendField(line, "virtualserver_name", after.serverName);
    add(events, tab, "notifyserveredited", std::move(line));
  }
  for (const cqChannel& ch : after.channels) {
    const cqChannel* old = before.channel(ch.cid);
    if (old == nullptr) {
      std::string line = head("notifychannelcreated", tab);
      appendField(line, "cid", ch.cid);
      appendField(line, "cpid", ch.pid);
      appendField(line, "channel_name", ch.name);
      appendField(line, "channel_order", 0);
      appendInvoker(line);
      add(events, tab, "notifychannelcreated", std::move(line));
      continue;
    }
    if (old->pid != ch.pid) {
      std::string line = head("notifychannelmoved", tab);
      appendField(line, "cid", ch.cid);
      appendField(line, "cpid", ch.pid);
      appendField(line, "order", 0);
      appendField(line, "reasonid", 10);
      appendInvoker(line);
      add(events, tab, "notifychannelmoved", std::move(line));
    }
    if (old->name != ch.name) {
      std::string line = head("notifychanneledited", tab);
      appendField(line, "cid", ch.cid);
      appendField(line, "reasonid", 10);
      appendInvoker(line);
      appendField(line, "channel_name", ch.name);
      add(events, tab, "notifychanneledited", std::move(line));
    }
  }

  for (const cqClient& old : before.clients) {
    if (after.client(old.clid) != nullptr) continue;
    int32_t reason = reasonFor(notes, commandKind::leave, old.clid, after.userClid, 8);
    std::string line = head("notifyclientleftview", tab);
    appendField(line, "cfid", old.cid);
    appendField(line, "ctid", 0);
    appendField(line, "reasonid", reason);
    if (reason == 4 || reason == 5 || reason == 6) appendInvoker(line);
    appendField(line, "reasonmsg", reason == 8 ? "leaving" : "");
    appendField(line, "clid", old.clid);
    add(events, tab, "notifyclientleftview", std::move(line));
  }

  std::vector<const cqClient*> entering;
  for (const cqClient& c : after.clients) {
    if (before.client(c.clid) == nullptr) entering.push_back(&c);
  }
  enterEvents(tab, entering, events);

  for (const cqClient& c : after.clients) {
    const cqClient* old = before.client(c.clid);
    if (old == nullptr || old->cid == c.cid) continue;
    int32_t reason = reasonFor(notes, commandKind::move, c.clid, after.userClid, 0);
    std::string line = head("notifyclientmoved", tab);
    appendField(line, "ctid", c.cid);
    appendField(line, "reasonid", reason);
    if (reason != 0) appendInvoker(line);
    appendField(line, "clid", c.clid);
    add(events, tab, "notifyclientmoved", std::move(line));
  }

  for (const cqClient& c : after.clients) {
    const cqClient* old = before.client(c.clid);
    if (old == nullptr) continue;
    std::string fields;
    if (old->nickname != c.nickname) appendField(fields, "client_nickname", c.nickname);
    for (const flagField& f : kFlagFields) {
      if (bit(old->flags, f.bit) != bit(c.flags, f.bit)) appendField(fields, f.key, bit(c.flags, f.bit));
    }
    if (fields.empty()) continue;
    std::string line = head("notifyclientupdated", tab);
    appendField(line, "clid", c.clid);
    line += ' ' + fields;
    add(events, tab, "notifyclientupdated", std::move(line));
  }

  for (const cqClient& c : after.clients) {
    const cqClient* old = before.client(c.clid);
    bool wasTalking = old != nullptr && old->talking;
    if (c.talking != wasTalking) talkEvent(tab, c, events);
  }
}

}  // namespace Murmurel::sim
