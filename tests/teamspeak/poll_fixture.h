// A tsLink bound to the TeamSpeak stand-in, with the display record and its
// three lists, for the poll and roster tests. Every test starts from the
// stand-in's standard world (server "Murmurel Test Server", the user 1 "Me"
// alone in channel 1 "Lobby"), default settings and no last channel name,
// as a fresh process would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ts_link_start.h"
#include "settings/settings.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

class PollFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.loaded());
    sim.reset();
    // TeamSpeak 2 alone: these are its poll tests, and no ClientQuery
    // thread looks for a client beside them.
    link = Murmurel::startTsLink(Murmurel::voiceClientChoice::ts2);
    ASSERT_TRUE(link->bound);
    info.speakers = &speakers;
    info.channelEvents = &channelEvents;
    info.serverEvents = &serverEvents;
  }

  void TearDown() override {
    link.reset();
    sim.reset();
  }

  void pollOnce() { Murmurel::poll(*link, info); }
  void pollTimes(int times) {
    for (int i = 0; i < times; ++i) pollOnce();
  }
  int32_t user() const { return sim.userId(); }

  RegistrySandbox registry{{std::u16string(Murmurel::kSettingsKeyPath)}};
  Murmurel::sim::control sim;
  std::unique_ptr<Murmurel::tsLink> link;
  Murmurel::agingUserList speakers;
  Murmurel::agingUserList channelEvents;
  Murmurel::agingUserList serverEvents;
  Murmurel::tsDisplayInfo info;
};

}  // namespace Murmurel::test
