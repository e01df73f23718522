/*
 * Loads the TeamSpeak 2 remote library at run time and checks the result codes of binding,
 * unbinding and calling without a binding. The binding and the library path outlive a single test,
 * so the fixture puts both back after each one, and a test that needs another library must set the
 * path before it binds.
 */
#include "teamspeak/clients/ts2/remote.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/library.h"
#include "sim/teamspeak/control.h"

namespace Murmurel::test {

namespace {

// The stand-in variant without tsrGetSpeakers, built into bin/missing/.
std::string variantPath() {
  // The program directory ends in its separator, so its last character serves as the separator
  // after the subfolder too.
  std::string folder = platform::ProgramDirectory();
  return folder + "missing" + folder.back() + remoteLibraryName();
}

class RemoteBinding : public ::testing::Test {
 protected:
  void TearDown() override {
    unbindRemote();
    setRemoteLibraryPathForTesting("");
  }
};

TEST_F(RemoteBinding, BindsTheStandInBesideTheProgramOnce) {
  ASSERT_EQ(bindRemote(), 0);
  EXPECT_EQ(bindRemote(), 0);
  // The binding reaches the same copy the control interface sees.
  Murmurel::sim::control sim;
  ASSERT_TRUE(sim.loaded());
  sim.reset();
  std::array<int32_t, kRemoteCapacity> ids{};
  int32_t count = kRemoteCapacity;
  EXPECT_EQ(tsrGetSpeakers(ids.data(), &count), 0);
  EXPECT_EQ(sim.callCount("tsrGetSpeakers"), 1);
  EXPECT_EQ(unbindRemote(), 0);
  // The second bind succeeded without adding a level: one unbind releases the library, and the
  // next finds nothing bound.
  EXPECT_EQ(unbindRemote(), -1);
}

TEST_F(RemoteBinding, MissingLibraryGivesMinusTwo) {
  std::string folder = platform::ProgramDirectory();
  setRemoteLibraryPathForTesting(folder + "no-such-folder" + folder.back() + remoteLibraryName());
  EXPECT_EQ(bindRemote(), -2);
  EXPECT_EQ(unbindRemote(), -1);
}

TEST_F(RemoteBinding, LibraryLackingAnEntryPointGivesMinusThreeAndStaysUnbound) {
  setRemoteLibraryPathForTesting(variantPath());
  EXPECT_EQ(bindRemote(), -3);
  // The library was found but a function was not, and no half-made binding may remain.
  EXPECT_EQ(unbindRemote(), -1);
  // The full library still binds afterwards.
  setRemoteLibraryPathForTesting("");
  EXPECT_EQ(bindRemote(), 0);
}

TEST_F(RemoteBinding, CallsWithoutABindingFailAndGiveAnEmptyErrorText) {
  userInfoBuffer user{};
  EXPECT_EQ(tsrGetUserInfo(user), -2);
  std::array<char, kErrorTextSize> text;
  // Filling the buffer first proves that the call itself wrote the terminator.
  text.fill('x');
  tsrGetLastError(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(text[0], '\0');
}

}  // namespace

}  // namespace Murmurel::test
