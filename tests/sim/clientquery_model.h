// A client's model of the tabs, kept as an adapter keeps it: a tab read
// through the list commands, then changed by nothing but the events.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/clientquery/cq_text.h"
#include "sim/clientquery/cq_view.h"
#include "tests/sim/clientquery_fixture.h"

namespace Murmurel::test {

// Holds one view per tab, keyed by schandlerid. readTab fills a view from the list commands, and
// apply changes it by one event line. applyPoll runs a batch of lines through apply, which only
// queues a freshly connected tab in established, and calls readTab for the queued tabs once the
// batch is done. Both look views up with tabs[...], so a number not met before starts as a default
// view.
struct eventModel {
  std::map<int32_t, sim::cqTabView> tabs;
  // Tabs that finished connecting since the last look: read them again.
  std::vector<int32_t> established;

  // Splits a line at each bare '|'. A bar inside a value travels escaped as \p, so it never cuts
  // an entry. Text without a bar, even an empty one, gives one entry, which is why callers may
  // take entries[0] unchecked.
  static std::vector<std::string> entriesOf(const std::string& line) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
      entries.push_back(line.substr(at, bar - at));
    }
    entries.push_back(line.substr(at));
    return entries;
  }
  // The parser takes the first word as the command's name, and only an event's first entry begins
  // with one. The other entries get the word "entry" put in front, or their first field would be
  // lost as the name.
  static sim::cqCommand fieldsOf(const std::string& entry, bool named) {
    sim::cqCommand c;
    EXPECT_TRUE(sim::parseCqCommand(named ? entry : "entry " + entry, c, sim::kEventWords));
    return c;
  }
  // A missing key and a bare one both count as 0; text that is no number makes std::stoi throw.
  static int32_t number(const sim::cqCommand& c, const char* key) {
    const std::string* v = c.param(key);
    return v == nullptr || v->empty() ? 0 : std::stoi(*v);
  }
  // Folds the separate fields into one mask: muted input and away give 0x10 | 0x08 = 0x18. An
  // absent field counts as 0, which suits full entries only. The table in apply must use the same
  // bits.
  static int32_t flagsOf(const sim::cqCommand& e) {
    return (number(e, "client_input_muted") ? 0x10 : 0) | (number(e, "client_output_muted") ? 0x20 : 0) |
           (number(e, "client_away") ? 0x08 : 0) | (number(e, "client_is_channel_commander") ? 0x01 : 0) |
           (number(e, "client_is_recording") ? 0x40 : 0);
  }
  // The pointer goes into view.clients, so adding or erasing a client, or resetting the view,
  // invalidates it.
  static sim::cqClient* client(sim::cqTabView& view, int32_t clid) {
    for (sim::cqClient& c : view.clients) {
      if (c.id == clid) return &c;
    }
    return nullptr;
  }
  static sim::cqChannel* channel(sim::cqTabView& view, int32_t cid) {
    for (sim::cqChannel& c : view.channels) {
      if (c.id == cid) return &c;
    }
    return nullptr;
  }

  // The tab as the list commands tell it, replacing what the model held.
  void readTab(cqTestClient& cq, int32_t tab) {
    sim::cqTabView& view = tabs[tab];
    // Reset before asking, so a tab that turns out to be unconnected keeps nothing of its former
    // contents.
    view = sim::cqTabView();
    // The commands below name no tab; they answer for the one selected here.
    ASSERT_EQ(cq.ask("use schandlerid=" + std::to_string(tab)).back(), "error id=0 msg=ok");
    std::vector<std::string> me = cq.ask("whoami");
    if (me.back() != "error id=0 msg=ok") return;
    view.exists = view.connected = true;
    view.userId = number(fieldsOf(me[0], false), "clid");
    std::vector<std::string> server = cq.ask("servervariable virtualserver_name");
    view.serverName = *fieldsOf(server[0], false).param("virtualserver_name");
    std::vector<std::string> channels = cq.ask("channellist");
    // Two lines are the joined entries and the closing status. With any other count the list stays
    // empty.
    if (channels.size() == 2) {
      for (const std::string& entry : entriesOf(channels[0])) {
        sim::cqCommand e = fieldsOf(entry, false);
        view.channels.push_back(sim::cqChannel{number(e, "cid"), number(e, "pid"), *e.param("channel_name")});
      }
    }
    std::vector<std::string> clients = cq.ask("clientlist -voice -away");
    if (clients.size() == 2) {
      for (const std::string& entry : entriesOf(clients[0])) {
        sim::cqCommand e = fieldsOf(entry, false);
        view.clients.push_back(sim::cqClient{number(e, "clid"), number(e, "cid"), *e.param("client_nickname"),
                                             flagsOf(e), number(e, "client_flag_talking") == 1});
      }
    }
  }

  void apply(const std::string& line) {
    std::vector<std::string> entries = entriesOf(line);
    sim::cqCommand first = fieldsOf(entries[0], true);
    ASSERT_TRUE(first.hasParam("schandlerid")) << line;
    const int32_t tab = number(first, "schandlerid");
    sim::cqTabView& view = tabs[tab];
    const std::string& name = first.name;
    if (name == "notifycliententerview") {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        sim::cqCommand e = fieldsOf(entries[i], i == 0);
        // An entry's own ctid stands; the first entry's only for one without.
        const int32_t ctid = e.hasParam("ctid") ? number(e, "ctid") : number(first, "ctid");
        sim::cqClient c{number(e, "clid"), ctid, *e.param("client_nickname"), flagsOf(e), false};
        ASSERT_EQ(client(view, c.id), nullptr) << "entered twice: " << line;
        view.clients.push_back(c);
      }
    } else if (name == "notifyclientleftview") {
      const int32_t clid = number(first, "clid");
      ASSERT_NE(client(view, clid), nullptr) << line;
      for (auto it = view.clients.begin(); it != view.clients.end(); ++it) {
        if (it->id == clid) {
          view.clients.erase(it);
          break;
        }
      }
    } else if (name == "notifyclientmoved") {
      sim::cqClient* c = client(view, number(first, "clid"));
      ASSERT_NE(c, nullptr) << line;
      c->channelId = number(first, "ctid");
    } else if (name == "notifyclientupdated") {
      sim::cqClient* c = client(view, number(first, "clid"));
      ASSERT_NE(c, nullptr) << line;
      if (const std::string* nick = first.param("client_nickname")) c->name = *nick;
      const std::pair<const char*, int32_t> bits[] = {{"client_input_muted", 0x10},
                                                      {"client_output_muted", 0x20},
                                                      {"client_away", 0x08},
                                                      {"client_is_channel_commander", 0x01},
                                                      {"client_is_recording", 0x40}};
      for (const auto& [key, bit] : bits) {
        // An absent key leaves its bit alone. With flags 0x18, client_input_muted=0 gives 0x18 &
        // ~0x10 = 0x08, so away survives.
        if (const std::string* v = first.param(key)) c->flags = *v == "1" ? (c->flags | bit) : (c->flags & ~bit);
      }
    } else if (name == "notifytalkstatuschange") {
      sim::cqClient* c = client(view, number(first, "clid"));
      ASSERT_NE(c, nullptr) << line;
      c->talking = number(first, "status") == 1;
    } else if (name == "notifyserveredited") {
      view.serverName = *first.param("virtualserver_name");
    } else if (name == "notifychannelcreated") {
      // The parent's key is cpid in events but pid in channellist.
      view.channels.push_back(sim::cqChannel{number(first, "cid"), number(first, "cpid"),
                                             *first.param("channel_name")});
    } else if (name == "notifychanneledited") {
      sim::cqChannel* c = channel(view, number(first, "cid"));
      ASSERT_NE(c, nullptr) << line;
      c->name = *first.param("channel_name");
    } else if (name == "notifychannelmoved") {
      sim::cqChannel* c = channel(view, number(first, "cid"));
      ASSERT_NE(c, nullptr) << line;
      c->parentId = number(first, "cpid");
    } else if (name == "notifyconnectstatuschange") {
      const std::string& s = *first.param("status");
      if (s == "disconnected") {
        view = sim::cqTabView();
      } else if (s == "connecting") {
        // What comes now is the whole tab again.
        view = sim::cqTabView();
        // connected stays as reset until readTab has read the tab.
        view.exists = true;
      } else if (s == "connection_established") {
        // Only queued: the batch has already arrived, so reading now could return clients whose
        // enter lines are still to be applied, and those would then fail as entered twice.
        established.push_back(tab);
      }
    }
  }

  // Applies a poll's lines, then reads the tabs that finished connecting.
  void applyPoll(const std::vector<std::string>& lines, cqTestClient& cq) {
    for (const std::string& line : lines) {
      apply(line);
      // A failed ASSERT leaves only apply, so the batch has to be stopped here.
      if (::testing::Test::HasFatalFailure()) return;
    }
    std::vector<int32_t> reread;
    // Empties the queue before reading, so the next poll doesn't read the same tabs again.
    reread.swap(established);
    for (int32_t tab : reread) readTab(cq, tab);
  }
};

}  // namespace Murmurel::test
