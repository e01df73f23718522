/*
 * Checks the link that startTsLink makes and the TeamSpeak 2 client under it against a simulated
 * TeamSpeak library. The tests arm the simulator with states, flags or failures, make a call
 * through the link or the client, then read the connection status, the simulator's call counts or
 * the sandboxed registry. Links are made on first use, so whatever a test wants in place at
 * start-up, such as a stored setting or a library path, has to be set before its first call of
 * link() or client(). The last tests follow rosters from the snapshot to the previous pass's slots
 * and the spares.
 */
#include "teamspeak/ts_link.h"

#include <gtest/gtest.h>

#include "app/ts_link_start.h"

#include <memory>
#include <string>

#include "platform/library.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/clients/ts2/remote.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "tests/support/allocation_count.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/reserved_port.h"

namespace Murmurel::test {

namespace {

const std::u16string kSettingsKey(kSettingsKeyPath);

std::u16string textOf(const connectionStatus& status) { return std::u16string(status.text()); }

// Holds two independent links, one by the settings' choice and one fixed to TeamSpeak 2, each made
// at most once per test and owned here.
class TsLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.loaded());
    sim.reset();
  }
  // The path is set through a free function, so it would outlive the fixture and reach the next
  // test's link.
  void TearDown() override { setRemoteLibraryPathForTesting(""); }

  connectionStatus failingServerQuery(const std::string& errorText) {
    sim.failNext("tsrGetServerInfo", 1, -7, errorText);
    serverInfoBuffer buffer{};
    connectionStatus status;
    // Starts from connected, so the state a caller sees afterwards must have been set by the
    // failed query.
    status.set(connectionState::connected);
    EXPECT_FALSE(client().queryServerInfo(buffer, status));
    return status;
  }

  // The link as the entry point makes it, over the settings' choice.
  tsLink& link() {
    if (!link_) link_ = startTsLink();
    return *link_;
  }
  // TeamSpeak 2's client, in a link of its own.
  ts2Client& client() {
    if (!ts2Link_) ts2Link_ = startTsLink(voiceClientChoice::ts2);
    // The cast is to a reference, so a client of another type throws std::bad_cast instead of
    // giving a null to check.
    return dynamic_cast<ts2Client&>(ts2Link_->client());
  }

  // Members are destroyed in reverse order, so both links go before the simulator, the ports and
  // the registry sandbox they may still use.
  RegistrySandbox sandbox{{kSettingsKey}};
  ReservedVoicePorts voicePorts;
  Murmurel::sim::control sim;
  std::unique_ptr<tsLink> link_;
  std::unique_ptr<tsLink> ts2Link_;
};

TEST_F(TsLink, ConstructionBindsAndReadsThenWritesTheSettings) {
  // Stored before the first link() call, which is what reads it. 7 stands for any nonzero value:
  // it must load as true.
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser, kSettingsKey)
      .SetDword(u"TrackServerUsers", 7);
  EXPECT_TRUE(link().bound);
  EXPECT_TRUE(link().settings.trackServerUsers);
  // The test stored nothing for this setting, so its default shows.
  EXPECT_TRUE(link().settings.showAgedSpeakers);
  // Automatic by default: TeamSpeak 2 runs, so it is chosen at the first
  // pass; none before.
  EXPECT_STREQ(link().client().name(), "none");
  EXPECT_FALSE(link().prevChannelRoster || link().prevServerRoster);
  auto key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  auto written = key.Query(u"TrackServerUsers");
  ASSERT_TRUE(written.has_value());
  // The 7 was read into a bool and written back as 1, a DWORD whose four bytes are 1, 0, 0, 0 in
  // little-endian order.
  EXPECT_EQ(written->data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_TRUE(key.Query(u"Version").has_value());
}

TEST_F(TsLink, FailedBindingLeavesBoundFalseAndStillHandlesTheSettings) {
  std::string folder = platform::ProgramDirectory();
  // ProgramDirectory ends with the path separator, so folder.back() supplies the right one between
  // the absent folder and the library's name.
  setRemoteLibraryPathForTesting(folder + "missing" + folder.back() + remoteLibraryName());
  EXPECT_FALSE(link().bound);
  auto key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  EXPECT_TRUE(key.Query(u"HideAgedSpeakers").has_value());
}

// The link holds the settings it is given and leaves the registry to its
// owner: made over a client, it reads and writes nothing there.
TEST_F(TsLink, TheLinkItselfTouchesNoRegistry) {
  appSettings given;
  given.trackServerUsers = true;
  {
    // The inner scope destroys the link before the registry is read, so a write from the
    // destructor would be caught too; the setting changed below gives it something to write.
    tsLink l(given, std::make_unique<ts2Client>(), true);
    EXPECT_TRUE(l.settings.trackServerUsers);
    l.settings.showUserPerms = true;
  }
  auto key = platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  EXPECT_FALSE(key.Query(u"Version").has_value());
  EXPECT_FALSE(key.Query(u"TrackServerUsers").has_value());
  EXPECT_FALSE(key.Query(u"ShowUserPerms").has_value());
}

TEST_F(TsLink, SuccessGivesConnectedWithoutAskingForTheError) {
  connectionStatus text;
  sim.clearCallLog();
  // The first client() call comes after the log is cleared, so the count of zero below also covers
  // making the link.
  EXPECT_TRUE(client().checkResult(0, text));
  EXPECT_EQ(textOf(text), u"Connected");
  serverInfoBuffer buffer{};
  // Moves the status away from connected, so the text checked next can only come from the query.
  text.set(connectionState::notRunning);
  EXPECT_TRUE(client().queryServerInfo(buffer, text));
  EXPECT_EQ(textOf(text), u"Connected");
  EXPECT_EQ(decodeServerName(buffer), u"Murmurel Test Server");
  EXPECT_EQ(sim.callCount("tsrGetLastError"), 0);
  // A failure does ask, once.
  EXPECT_FALSE(client().checkResult(-1, text));
  EXPECT_EQ(sim.callCount("tsrGetLastError"), 1);
}

// The state follows from the text alone, since each row fails with the same result, -7. The code
// may stand anywhere in the text but needs a space after it, and -1 wins when both are present.
TEST_F(TsLink, ErrorTextsBecomeConnectionStates) {
  constexpr connectionState kOwn = connectionState::libraryError;
  struct Row {
    std::string errorText;
    connectionState state;
    std::u16string expected;
  };
  // For example, "ERROR -1000 client not running" does not count as -1, because a 0 and not a
  // space follows the 1; "ERROR -10001 other" misses -1000 for the same reason, and "ERROR -1" at
  // the very end has no space at all.
  const Row rows[] = {
      {"ERROR -1000 client not running", connectionState::notRunning, u"TS Not Running"},
      {"tsr: ERROR -1000 ", connectionState::notRunning, u"TS Not Running"},
      {"ERROR -1 not connected", connectionState::disconnected, u"Disconnected"},
      {"ERROR -1000 and ERROR -1 both", connectionState::disconnected, u"Disconnected"},
      {"\xe9\x80 ERROR -1 after high bytes", connectionState::disconnected, u"Disconnected"},
      {"ERROR -1\xe9 neither", kOwn, platform::AnsiToUtf16("ERROR -1\xe9 neither")},
      {"ERROR -1", kOwn, u"ERROR -1"},
      {"ERROR -1000", kOwn, u"ERROR -1000"},
      {"ERROR -10001 other", kOwn, u"ERROR -10001 other"},
      {"", kOwn, u""},
      {"Fehler \xe9\x80", kOwn, platform::AnsiToUtf16("Fehler \xe9\x80")},
      // The library's own words that read like a state are still its own:
      // only the state hides the page, not a text that matches it.
      {"TS Not Running", kOwn, u"TS Not Running"},
  };
  for (const Row& r : rows) {
    const connectionStatus status = failingServerQuery(r.errorText);
    EXPECT_EQ(status.state, r.state) << r.errorText;
    EXPECT_EQ(textOf(status), r.expected) << r.errorText;
  }
}

TEST_F(TsLink, ClientStatesBecomeConnectionStates) {
  connectionStatus text;
  userInfoBuffer user{};
  sim.setState(Murmurel::sim::control::notRunning);
  // client() is evaluated before the argument, so the link is made before the library function is
  // called directly.
  EXPECT_FALSE(client().checkResult(tsrGetUserInfo(user), text));
  EXPECT_EQ(text.state, connectionState::notRunning);
  sim.setState(Murmurel::sim::control::notConnected);
  EXPECT_FALSE(client().checkResult(tsrGetUserInfo(user), text));
  EXPECT_EQ(text.state, connectionState::disconnected);
}

TEST_F(TsLink, ErrorTextIsReadWithinItsBuffer) {
  sim.setUnterminatedError(true);
  // 2000 characters without a terminator must give exactly 1024, so the reader stops at the
  // buffer's end and not at a zero.
  EXPECT_EQ(textOf(failingServerQuery(std::string(2000, 'z'))), std::u16string(1024, u'z'));
}

TEST_F(TsLink, TogglePlayerFlagFlipsTheMaskAndKeepsTheRest) {
  struct Row {
    int32_t flags;
    int32_t mask;
    int32_t written;
  };
  // The written value is flags XOR mask: 0x18 with 16 clears a bit and gives 0x08, 0x08 with 16
  // sets it again, and 0x71 with 32 gives 0x51 with the other bits kept.
  const Row rows[] = {
      {0x18, 16, 0x08}, {0x08, 16, 0x18}, {0x00, 32, 0x20}, {0x71, 32, 0x51}, {0x41, 16, 0x51}};
  for (const Row& r : rows) {
    sim.setFlags(sim.userId(), r.flags);
    connectionStatus text;
    client().togglePlayerFlag(r.mask, text);
    EXPECT_EQ(sim.lastFlagsWritten(), r.written) << r.flags;
    EXPECT_EQ(text.state, connectionState::connected);
    userInfoBuffer user{};
    // Reads the record back, so the new flags are seen in the user's data as well as in the
    // recorded write.
    ASSERT_EQ(tsrGetUserInfo(user), 0);
    EXPECT_EQ(decodeUserInfo(user).player.playerFlags, r.written);
  }
}

TEST_F(TsLink, TogglePlayerFlagWritesNothingWithoutTheUsersRecord) {
  // Without the record the current flags are unknown, and a write would overwrite the other bits,
  // so the toggle must stop at the failed read.
  sim.failNext("tsrGetUserInfo", 1, -1000, "ERROR -1000 gone");
  connectionStatus text;
  client().togglePlayerFlag(16, text);
  EXPECT_EQ(text.state, connectionState::notRunning);
  EXPECT_EQ(sim.flagsWriteCount(), 0);
  EXPECT_EQ(sim.callCount("tsrSetPlayerFlags"), 0);

  // Here the read succeeds and the write itself fails; its error must reach the status, and the
  // simulator counts no write.
  sim.failNext("tsrSetPlayerFlags", 1, -1, "ERROR -1 lost it");
  client().togglePlayerFlag(16, text);
  EXPECT_EQ(text.state, connectionState::disconnected);
  EXPECT_EQ(sim.flagsWriteCount(), 0);
}

TEST_F(TsLink, HandOnTakesTheSnapshotsRosterAndLeavesNoneWhereNoneWasAsked) {
  tsLink& l = link();
  l.snapshot.channelRosterRead = rosterRead::read;
  l.snapshot.channelRoster.append(4) = u"Dan";
  l.snapshot.serverRosterRead = rosterRead::failed;
  l.handOnRoster(tsLink::rosterSide::channel);
  l.handOnRoster(tsLink::rosterSide::server);
  ASSERT_NE(l.prevChannelRoster, nullptr);
  EXPECT_EQ(l.prevChannelRoster->begin()->name, u"Dan");
  // A failed query still leaves this pass's roster: empty.
  ASSERT_NE(l.prevServerRoster, nullptr);
  EXPECT_TRUE(l.prevServerRoster->empty());
  // Handing on leaves an empty roster in the snapshot, so Dan is not carried into the next pass.
  EXPECT_TRUE(l.snapshot.channelRoster.empty());

  // A new pass clears the channel's read mark. Handing on then means no roster was asked for,
  // which gives null, unlike the empty roster after a failed query. The server side keeps its
  // roster until it is handed on or dropped itself.
  l.snapshot.beginPass();
  l.handOnRoster(tsLink::rosterSide::channel);
  EXPECT_EQ(l.prevChannelRoster, nullptr);
  EXPECT_NE(l.prevServerRoster, nullptr);
  l.dropRoster(tsLink::rosterSide::server);
  EXPECT_EQ(l.prevServerRoster, nullptr);
}

// The storage of the snapshot's rosters and of the previous ones trades
// places; a dropped roster is kept and comes back at the next hand-on.
TEST_F(TsLink, HandingOnMakesNoRosterInASteadyPass) {
  tsLink& l = link();
  l.snapshot.channelRosterRead = rosterRead::read;
  l.handOnRoster(tsLink::rosterSide::channel);
  // Kept only to compare addresses; the link still owns the roster.
  playerRoster* first = l.prevChannelRoster.get();
  l.dropRoster(tsLink::rosterSide::channel);
  l.handOnRoster(tsLink::rosterSide::channel);
  EXPECT_EQ(l.prevChannelRoster.get(), first);
  // This time a previous roster is already in place, and the same object must be reused.
  l.handOnRoster(tsLink::rosterSide::channel);
  EXPECT_EQ(l.prevChannelRoster.get(), first);
  // The server side has its own.
  l.snapshot.serverRosterRead = rosterRead::read;
  l.handOnRoster(tsLink::rosterSide::server);
  EXPECT_NE(l.prevServerRoster.get(), first);
}

TEST_F(TsLink, DestructionAfterAFailedBindingDeletesEveryRoster) {
  if (!allocationCountAvailable()) {
    GTEST_SKIP() << "the sanitizer build finds leaks itself";
  }
  std::string folder = platform::ProgramDirectory();
  setRemoteLibraryPathForTesting(folder + "no-such-library");
  auto cycle = [] {
    std::unique_ptr<tsLink> made = startTsLink();
    tsLink& l = *made;
    EXPECT_FALSE(l.bound);
    for (playerRoster* roster : {&l.snapshot.channelRoster, &l.snapshot.serverRoster}) {
      // Names this long need storage of their own, so a roster that is not deleted leaves many
      // live allocations behind.
      for (int32_t id = 0; id < 40; ++id) roster->append(id) = u"a name too long to fit inline";
    }
    l.snapshot.channelRosterRead = rosterRead::read;
    l.snapshot.serverRosterRead = rosterRead::read;
    l.handOnRoster(tsLink::rosterSide::channel);
    l.handOnRoster(tsLink::rosterSide::server);
    // The rosters let go go to the spares, which the link deletes too.
    l.dropRoster(tsLink::rosterSide::channel);
    // A second hand-on over a roster still held, so destruction meets one side dropped and the
    // other in use.
    l.handOnRoster(tsLink::rosterSide::server);
  };
  cycle();  // services may keep what their first use takes
  long before = liveAllocations();
  cycle();
  // The second cycle must free as much as it allocates, counted from after the first.
  EXPECT_EQ(liveAllocations(), before);
}

}  // namespace

}  // namespace Murmurel::test
