/*
 * Turns the bytes of one ClientQuery connection into commands and each command into a reply of
 * data and error line. Bytes gather into lines, a line is parsed and passes the key check, and
 * then it is answered from the shared views. The exception is an update of the user's own client,
 * which writes to the runner's world and raises a flag, so that the caller can announce the change
 * and renew the views. Between calls a session keeps its unfinished line, selected tab,
 * registrations and whether it has authenticated.
 */
#include "sim/clientquery/cq_session.h"
#include "teamspeak/clients/ts2/player_flags.h"

#include <cstdlib>

namespace Murmurel::sim {
namespace {

std::string errorLine(int id, const char* message) {
  std::string line = "error";
  appendField(line, "id", id);
  appendField(line, "msg", message);
  line += kLineEnd;
  return line;
}

// Empty data stays empty, without a line end of its own. The peer would otherwise get a blank
// line, and the server, which holds back error lines only behind data, would take it for data.
cqReply ok(std::string data = std::string()) {
  if (!data.empty()) data += kLineEnd;
  return cqReply{std::move(data), errorLine(0, "ok")};
}
cqReply refusal(int id, const char* message) { return cqReply{std::string(), errorLine(id, message)}; }
cqReply notConnected() { return refusal(1794, "not connected"); }
cqReply noSuchTab() { return refusal(1799, "invalid serverconnectionhandlerID"); }
cqReply badParameter() { return refusal(1538, "invalid parameter"); }

// A whole decimal number, or false.
bool number(const std::string* text, int32_t& out) {
  // Null is allowed so that a missing parameter can be passed straight in. Ten characters hold
  // 2147483647, and even 9999999999 fits a long long, so the range test sees the true value.
  if (text == nullptr || text->empty() || text->size() > 10) return false;
  char* end = nullptr;
  long long value = std::strtoll(text->c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<int32_t>(value);
  return true;
}

// The selected tab's view when it is connected; else the answer to give.
const cqTabView* connectedView(const cqShared& shared, int32_t tab, cqReply& why) {
  // A tab that is gone and one that is merely not connected get different answers. The pointer
  // leads into the shared views and holds until they are next replaced, which the server does
  // after receive() returns.
  auto found = shared.views.tabs.find(tab);
  if (found == shared.views.tabs.end() || !found->second.exists) {
    why = noSuchTab();
    return nullptr;
  }
  if (!found->second.connected) {
    why = notConnected();
    return nullptr;
  }
  return &found->second;
}

// Joins the entries with '|' and adds the optional fields the command's flags ask for. `cid`
// counts only with `oneChannel`; an empty channel gives empty data, so the peer sees just the ok
// line.
std::string clientListOf(const cqTabView& view, const cqCommand& c, bool oneChannel, int32_t cid) {
  std::string data;
  for (const cqClient& client : view.clients) {
    if (oneChannel && client.channelId != cid) continue;
    if (!data.empty()) data += '|';
    data += listEntry(client, c.hasFlag("voice"), c.hasFlag("away"), c.hasFlag("uid"));
  }
  return data;
}

}  // namespace

// The last line names the tab the session starts on. The "auth" hint is left out in the old form,
// where handle() asks for no key.
std::string cqSession::greeting(const cqSettings& settings) const {
  std::string text = "TS3 Client";
  text += kLineEnd;
  text +=
      "Welcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list of commands and "
      "\"help <command>\" for information on a specific command.";
  text += kLineEnd;
  if (!settings.oldGreeting) {
    text += "Use the \"auth\" command to authenticate yourself. See \"help auth\" for details.";
    text += kLineEnd;
  }
  text += "selected schandlerid=" + std::to_string(selected_);
  text += kLineEnd;
  return text;
}

// Tab 0 in a registration stands for every tab and "any" for every event: (2, "any") takes all of
// tab 2 and nothing of tab 1. The first match decides, so overlapping registrations still deliver
// an event once.
bool cqSession::wants(const cqEvent& event) const {
  for (const auto& [tab, name] : registered_) {
    if ((tab == 0 || tab == event.tab) && (name == "any" || name == event.name)) return true;
  }
  return false;
}

// A command may arrive in several pieces or several in one; what follows the last \n waits in
// partial_ for the next call. False means the connection should end, and the bytes after that
// point are dropped.
bool cqSession::receive(std::string_view bytes, cqShared& shared, std::vector<cqReply>& replies) {
  // The flag speaks for this call alone, so an earlier update is not announced again.
  changed_ = false;
  for (char c : bytes) {
    if (c != '\n') {
      // Refused before the byte is added, so partial_ stays at exactly the limit, by which the
      // server tells an overlong line from "quit".
      if (partial_.size() >= kMaxCommandLine) return false;
      partial_ += c;
      continue;
    }
    std::string line;
    // Empties partial_ before the command runs, so the next byte starts a fresh line.
    line.swap(partial_);
    // Commands end in \n, \r\n or \n\r: a CR at either end goes.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // With \n\r endings the \r comes after the cut: "use 1\n\rwhoami\n" gives "use 1" and then
    // "\rwhoami".
    if (!line.empty() && line.front() == '\r') line.erase(0, 1);
    // Blank lines, and the lone \r of a \n\r ending, get no reply.
    if (line.empty()) continue;
    bool close = false;
    replies.push_back(handle(line, shared, close));
    if (close) return false;
  }
  return true;
}

// Deals with what works before authentication: a line that does not parse, "quit", "help" and
// "auth". Everything else passes the gate first.
cqReply cqSession::handle(const std::string& line, cqShared& shared, bool& close) {
  cqCommand command;
  if (!parseCqCommand(line, command)) return refusal(1538, "invalid parameter");
  // Worked out anew for each command, so a change of the settings reaches sessions already open.
  const bool gated = !shared.settings.oldGreeting && !authenticated_;
  if (command.name == "quit") {
    close = true;
    return ok();
  }
  if (command.name == "help") {
    return ok("Sim ClientQuery: auth, clientlist, channelclientlist, channellist, "
              "channelvariable, clientnotifyregister, clientupdate, currentschandlerid, "
              "serverconnectionhandlerlist, servervariable, use, whoami, quit");
  }
  if (command.name == "auth") {
    if (shared.settings.oldGreeting) return refusal(256, "command not found");
    const std::string* key = command.param("apikey");
    // A missing key, a wrong one and a refused one get the same answer. authenticated_ is not
    // cleared, so a failed second "auth" leaves the session as it was.
    if (key == nullptr || *key != shared.settings.key || shared.settings.refuseKeys) {
      return badParameter();
    }
    authenticated_ = true;
    return ok();
  }
  if (gated) return refusal(1796, "currently not possible");
  return answer(command, shared, close);
}

// Commands about tabs and registrations come first, as they need no connected tab. The rest work
// on the selected tab's view.
cqReply cqSession::answer(const cqCommand& c, cqShared& shared, bool& /*close*/) {
  simWorldRunner& runner = shared.runner;
  cqReply why;
  // This is the tab the client shows, which may differ from the one this session selected.
  if (c.name == "currentschandlerid") return ok("schandlerid=" + std::to_string(runner.viewedTab));
  if (c.name == "serverconnectionhandlerlist") {
    std::string data;
    for (const auto& [tab, view] : shared.views.tabs) {
      if (!view.exists) continue;
      if (!data.empty()) data += '|';
      data += "schandlerid=" + std::to_string(tab);
    }
    return ok(data);
  }
  if (c.name == "use") {
    int32_t tab = 0;
    const std::string* given = c.param("schandlerid");
    // A bare word parses as a key without a value, so the number is found in the key.
    if (given == nullptr && !c.params.empty() && c.params[0].second.empty()) {
      given = &c.params[0].first;  // "use 2"
    }
    if (!number(given, tab)) return badParameter();
    auto found = shared.views.tabs.find(tab);
    if (found == shared.views.tabs.end() || !found->second.exists) return noSuchTab();
    // The tab has to exist but need not be connected; commands that need a connection are refused
    // later.
    selected_ = tab;
    return ok("selected schandlerid=" + std::to_string(tab));
  }
  if (c.name == "clientnotifyregister" || c.name == "clientnotifyunregister") {
    if (c.name == "clientnotifyunregister") {
      // Drops every registration, whatever parameters were given.
      registered_.clear();
      return ok();
    }
    int32_t tab = 0;
    const std::string* event = c.param("event");
    if (!number(c.param("schandlerid"), tab) || tab < 0 || event == nullptr || event->empty()) {
      return badParameter();
    }
    // At 64 entries even a pair already registered is refused.
    if (registered_.size() >= 64) return refusal(1538, "invalid parameter");
    registered_.emplace(tab, *event);
    return ok();
  }

  static const char* const kTabCommands[] = {
      "whoami",    "servervariable",    "channelvariable", "channellist",
      "clientlist", "channelclientlist", "clientvariable",  "clientupdate"};
  // Names are checked before the tab, so an unknown command gets "command not found" even when the
  // tab is not connected.
  bool tabCommand = false;
  for (const char* name : kTabCommands) tabCommand = tabCommand || c.name == name;
  if (!tabCommand) return refusal(256, "command not found");
  const cqTabView* view = connectedView(shared, selected_, why);
  if (view == nullptr) return why;
  if (c.name == "whoami") {
    const cqClient* me = view->client(view->userId);
    if (me == nullptr) return refusal(512, "invalid clientID");
    std::string data;
    appendField(data, "clid", me->id);
    appendField(data, "cid", me->channelId);
    return ok(data);
  }
  if (c.name == "servervariable") {
    std::string data;
    for (const auto& [key, value] : c.params) {
      // A key the simulator has no value for is answered with an empty one, not with an error.
      appendField(data, key, key == "virtualserver_name" ? view->serverName : std::string());
    }
    return ok(data);
  }
  if (c.name == "channelvariable") {
    int32_t cid = 0;
    if (!number(c.param("cid"), cid)) return badParameter();
    const cqChannel* channel = view->channel(cid);
    if (channel == nullptr) return refusal(768, "invalid channelID");
    std::string data;
    appendField(data, "cid", cid);
    for (const auto& [key, value] : c.params) {
      // "cid" is echoed first and also stands among the parameters, so it is skipped here to
      // appear once.
      if (key == "cid") continue;
      appendField(data, key, key == "channel_name" ? channel->name : std::string());
    }
    return ok(data);
  }
  if (c.name == "channellist") {
    std::string data;
    for (const cqChannel& channel : view->channels) {
      int total = 0;
      // Counted from the same view as "clientlist", so the two agree.
      for (const cqClient& client : view->clients) total += client.channelId == channel.id ? 1 : 0;
      std::string entry;
      appendField(entry, "cid", channel.id);
      appendField(entry, "pid", channel.parentId);
      appendField(entry, "channel_order", 0);
      appendField(entry, "channel_name", channel.name);
      appendField(entry, "total_clients", total);
      appendField(entry, "channel_needed_subscribe_power", 0);
      if (!data.empty()) data += '|';
      data += entry;
    }
    return ok(data);
  }
  if (c.name == "clientlist") return ok(clientListOf(*view, c, false, 0));
  if (c.name == "channelclientlist") {
    int32_t cid = 0;
    if (!number(c.param("cid"), cid)) return badParameter();
    if (view->channel(cid) == nullptr) return refusal(768, "invalid channelID");
    return ok(clientListOf(*view, c, true, cid));
  }
  if (c.name == "clientvariable") {
    int32_t clid = 0;
    if (!number(c.param("clid"), clid)) return badParameter();
    const cqClient* client = view->client(clid);
    if (client == nullptr) return refusal(512, "invalid clientID");
    std::string data;
    appendField(data, "clid", clid);
    cqCommand fields;
    // Builds the client's full list entry and parses it back, with "fields" as a command name in
    // front. The values thus match those "clientlist" gives.
    parseCqCommand("fields " + listEntry(*client, true, true, true), fields);
    for (const auto& [key, unused] : c.params) {
      if (key == "clid") continue;
      const std::string* known = fields.param(key);
      appendField(data, key, known != nullptr ? *known : std::string());
    }
    return ok(data);
  }
  if (c.name == "clientupdate") return clientUpdate(c, shared);
  return refusal(256, "command not found");
}

// Changes the user's own player in the runner's world, not in the views. All parameters are
// checked on copies first: "client_input_muted=1 client_away=2" is refused for its second value,
// and the microphone flag stays as it was.
cqReply cqSession::clientUpdate(const cqCommand& c, cqShared& shared) {
  simWorld* world = shared.runner.tabWorld(selected_);
  simPlayer* me = world != nullptr ? world->findPlayer(world->userId) : nullptr;
  if (me == nullptr) return refusal(512, "invalid clientID");
  struct flagKey {
    const char* key;
    int32_t bit;
  };
  static constexpr flagKey kKeys[] = {{"client_input_muted", kFlagMicMuted},
                                      {"client_output_muted", kFlagOutputMuted},
                                      {"client_away", kFlagAway},
                                      {"client_is_channel_commander", kFlagChannelCommander}};
  int32_t flags = me->flags;
  std::string name = me->name;
  std::string logged = "schandlerid=" + std::to_string(selected_);
  for (const auto& [key, value] : c.params) {
    bool known = false;
    for (const flagKey& k : kKeys) {
      if (key != k.key) continue;
      if (value != "0" && value != "1") return badParameter();
      // Sets or clears one bit and keeps the others, so several keys in one command add up.
      flags = value == "1" ? (flags | k.bit) : (flags & ~k.bit);
      known = true;
    }
    if (key == "client_nickname") {
      // The limit counts UTF-8 bytes, before the conversion to the world's own encoding.
      if (value.empty() || value.size() > 90) return badParameter();
      name = utf8ToAnsi(value);
      known = true;
    }
    // The message is accepted and logged, but the player does not store it.
    if (key == "client_away_message") known = true;
    if (!known) return badParameter();
    appendField(logged, key, value);
  }
  me->flags = flags;
  me->name = name;
  // Set even when the values were the same as before; the server's diff decides whether there is
  // anything to announce.
  changed_ = true;
  // Past 10000 entries an update still applies but is no longer recorded, which bounds the memory
  // of a long run.
  if (shared.updates.size() < 10000) shared.updates.push_back("clientupdate " + logged);
  return ok();
}

}  // namespace Murmurel::sim
