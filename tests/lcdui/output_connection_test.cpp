// The output's connection states and every way out of each, through the
// real client layer and the stand-in LCD manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "lcdclient/LcdClient.h"
#include "tests/support/output_fixture.h"

namespace Murmurel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The output keeps no such state itself; the tests derive it from its two handles. A device handle
// without a connection handle is not a legal combination.
enum class linkState { disconnected, connectedNoDevice, open };

// Gives states readable names, so that a failed comparison prints words instead of numbers.
const char* stateName(linkState state) {
  switch (state) {
    case linkState::disconnected:
      return "disconnected";
    case linkState::connectedNoDevice:
      return "connected, no device";
    case linkState::open:
      return "open";
  }
  return "?";
}

constexpr uint32_t kOtherError = 31;  // a general failure, neither 259 nor 1167

class OutputConnectionTest : public OutputTest {
 protected:
  // Reads the state from the handles and checks two invariants each time: an open device needs a
  // connection, and IsOpened must agree with the device handle. The checks do not stop the test,
  // so a broken invariant is reported next to the transition that caused it.
  linkState State() {
    bool connected = output.connectionHandle() != kLcdNoHandle;
    bool opened = output.deviceHandle() != kLcdNoHandle;
    EXPECT_FALSE(opened && !connected) << "a device without a connection";
    EXPECT_EQ(output.IsOpened(), opened ? TRUE : FALSE);
    if (opened) return linkState::open;
    return connected ? linkState::connectedNoDevice : linkState::disconnected;
  }

  // From a fresh output (disconnected) to `state`, the real way.
  void Reach(linkState state) {
    if (state == linkState::disconnected) return;
    // The fault covers a single enumerate, which the Update below uses up. The step under test
    // then finds a device again unless its own fault says otherwise.
    if (state == linkState::connectedNoDevice) manager().noDeviceForEnumerates(1);
    output.Update(clock.now);
    ASSERT_STREQ(stateName(State()), stateName(state));
  }
};

TEST_F(OutputConnectionTest, StartsDisconnectedAndInitializeDoesNotConnect) {
  EXPECT_EQ(State(), linkState::disconnected);
  // This init call comes from the fixture's setup and has index 0 in the call log, which is why
  // later tests list operations from index 1.
  EXPECT_THAT(manager().operations(), ElementsAre(sim::lcdsimOpInit));
  output.Draw();
  EXPECT_EQ(manager().frameTotal(), 0u) << "nothing is sent before a device is open";
}

TEST_F(OutputConnectionTest, FirstUpdateConnectsEnumeratesAndOpens) {
  output.Update(clock.now);
  EXPECT_EQ(State(), linkState::open);
  EXPECT_THAT(OperationsSince(1),
              ElementsAre(sim::lcdsimOpConnect, sim::lcdsimOpEnumerate, sim::lcdsimOpOpen));
  std::vector<sim::lcdsimCallInfo> calls = manager().calls();
  // The indexes below rely on this count: 0 is init, 1 connect, 2 enumerate and 3 open. The ASSERT
  // stops the test before a short log is read past its end.
  ASSERT_EQ(calls.size(), 4u);
  // The handles the manager gave back are the ones the output passes on.
  EXPECT_EQ(calls[2].handle, calls[1].handle) << "enumerate on the new connection";
  EXPECT_EQ(calls[2].detail, 0u) << "enumerate index";
  EXPECT_EQ(calls[3].handle, calls[1].handle) << "open on the new connection";
  EXPECT_EQ(output.connectionHandle(), calls[1].handle);
  // For an open call, handle holds the connection it was made on and detail holds the device
  // handle it returned. The cast brings the output's handle to the unsigned type of detail.
  EXPECT_EQ(static_cast<uint32_t>(output.deviceHandle()), calls[3].detail);

  output.Draw();
  // The log is fetched again because the vector is a copy and does not grow with the draw.
  calls = manager().calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[4].operation, sim::lcdsimOpUpdateBitmap);
  EXPECT_EQ(calls[4].handle, output.deviceHandle());
  EXPECT_EQ(calls[5].operation, sim::lcdsimOpReadSoftButtons);
  EXPECT_EQ(calls[5].handle, output.deviceHandle());
}

// One step from each state, with the fault the manager answers with. The
// operations are those the manager sees during that step.
struct TransitionCase {
  const char* name;
  linkState from;
  // Runs after the starting state is reached and just before the step, so it cannot disturb the
  // setup. Cases without a fault pass nullptr, which leaves the function empty and is tested
  // before the call.
  std::function<void(Murmurel::sim::lcdManagerControl&)> fault;
  enum { update, draw, shutdown } step;
  linkState to;
  // The exact calls in order, with nothing extra allowed; an empty list means that the step must
  // not reach the manager at all.
  std::vector<uint32_t> operations;
};

class OutputTransitionTest : public OutputConnectionTest,
                             public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(OutputTransitionTest, LeavesTheStateAsTheTableSays) {
  const TransitionCase& c = GetParam();
  Reach(c.from);
  if (c.fault) c.fault(manager());
  // Taken after the setup and the fault, so that only the calls made by the step are compared.
  size_t mark = manager().calls().size();
  switch (c.step) {
    case TransitionCase::update:
      output.Update(clock.now);
      break;
    case TransitionCase::draw:
      output.Draw();
      break;
    case TransitionCase::shutdown:
      output.Shutdown();
      break;
  }
  // The state is checked as well as the calls, because the right calls could still leave an old
  // handle behind in the output.
  EXPECT_STREQ(stateName(State()), stateName(c.to));
  EXPECT_THAT(OperationsSince(mark), ElementsAreArray(c.operations));
}

// The same error code can lead to different states, depending on the call that fails. No more
// items keeps the connection when it comes from enumerate but drops it when it comes from a send.
// Device gone is the reverse: it drops the connection on enumerate, yet on a send or a read it
// closes only the device. A failed open keeps the connection, and other errors on a send or a read
// drop both. When both go, the device is closed before the disconnect, and shutdown de-initialises
// last.
const TransitionCase kTransitions[] = {
    {"RefusedConnectStaysDisconnected",
     linkState::disconnected,
     [](auto& m) { m.failNext(sim::lcdsimOpConnect, 1722); },
     TransitionCase::update,
     linkState::disconnected,
     {sim::lcdsimOpConnect}},
    {"ConnectWithoutKeyboardIsConnectedNoDevice",
     linkState::disconnected,
     [](auto& m) { m.noDeviceForEnumerates(1); },
     TransitionCase::update,
     linkState::connectedNoDevice,
     {sim::lcdsimOpConnect, sim::lcdsimOpEnumerate}},
    {"ConnectThenOpenFailsIsConnectedNoDevice",
     linkState::disconnected,
     [](auto& m) { m.failNext(sim::lcdsimOpOpen, kOtherError); },
     TransitionCase::update,
     linkState::connectedNoDevice,
     {sim::lcdsimOpConnect, sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"DrawWhileDisconnectedSendsNothing",
     linkState::disconnected,
     nullptr,
     TransitionCase::draw,
     linkState::disconnected,
     {}},
    {"NoMoreItemsKeepsTheConnection",
     linkState::connectedNoDevice,
     [](auto& m) { m.noDeviceForEnumerates(1); },
     TransitionCase::update,
     linkState::connectedNoDevice,
     {sim::lcdsimOpEnumerate}},
    {"OtherEnumerateErrorDropsTheConnection",
     linkState::connectedNoDevice,
     [](auto& m) { m.failNext(sim::lcdsimOpEnumerate, kOtherError); },
     TransitionCase::update,
     linkState::disconnected,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpDisconnect}},
    {"EnumerateDeviceGoneDropsTheConnection",
     linkState::connectedNoDevice,
     [](auto& m) { m.failNext(sim::lcdsimOpEnumerate, kLcdDeviceNotConnected); },
     TransitionCase::update,
     linkState::disconnected,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpDisconnect}},
    {"FailedOpenKeepsTheConnection",
     linkState::connectedNoDevice,
     [](auto& m) { m.failNext(sim::lcdsimOpOpen, kOtherError); },
     TransitionCase::update,
     linkState::connectedNoDevice,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"SuccessfulOpenIsOpen",
     linkState::connectedNoDevice,
     nullptr,
     TransitionCase::update,
     linkState::open,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"DrawWithoutDeviceSendsNothing",
     linkState::connectedNoDevice,
     nullptr,
     TransitionCase::draw,
     linkState::connectedNoDevice,
     {}},
    {"ShutdownWithoutDeviceDisconnects",
     linkState::connectedNoDevice,
     nullptr,
     TransitionCase::shutdown,
     linkState::disconnected,
     {sim::lcdsimOpDisconnect, sim::lcdsimOpDeInit}},
    {"UpdateWhileOpenMakesNoAttempt",
     linkState::open,
     nullptr,
     TransitionCase::update,
     linkState::open,
     {}},
    {"GoodFrameSendsThenReads",
     linkState::open,
     nullptr,
     TransitionCase::draw,
     linkState::open,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpReadSoftButtons}},
    {"SendDeviceGoneClosesOnlyTheDevice",
     linkState::open,
     [](auto& m) { m.failNext(sim::lcdsimOpUpdateBitmap, kLcdDeviceNotConnected); },
     TransitionCase::draw,
     linkState::connectedNoDevice,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpClose}},
    {"SendOtherErrorDropsTheConnection",
     linkState::open,
     [](auto& m) { m.failNext(sim::lcdsimOpUpdateBitmap, kOtherError); },
     TransitionCase::draw,
     linkState::disconnected,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpClose, sim::lcdsimOpDisconnect}},
    {"SendNoMoreItemsDropsTheConnection",
     linkState::open,
     [](auto& m) { m.failNext(sim::lcdsimOpUpdateBitmap, kLcdNoMoreItems); },
     TransitionCase::draw,
     linkState::disconnected,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpClose, sim::lcdsimOpDisconnect}},
    {"ReadDeviceGoneClosesOnlyTheDevice",
     linkState::open,
     [](auto& m) { m.queueButtonRead(0, kLcdDeviceNotConnected); },
     TransitionCase::draw,
     linkState::connectedNoDevice,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpReadSoftButtons, sim::lcdsimOpClose}},
    {"ReadOtherErrorDropsTheConnection",
     linkState::open,
     [](auto& m) { m.failNext(sim::lcdsimOpReadSoftButtons, kOtherError); },
     TransitionCase::draw,
     linkState::disconnected,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpReadSoftButtons, sim::lcdsimOpClose,
      sim::lcdsimOpDisconnect}},
    {"UnpluggedKeyboardClosesOnlyTheDevice",
     linkState::open,
     [](auto& m) { m.setDevicePresent(false); },
     TransitionCase::draw,
     linkState::connectedNoDevice,
     {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpClose}},
    {"ShutdownWhileOpenClosesAndDisconnects",
     linkState::open,
     nullptr,
     TransitionCase::shutdown,
     linkState::disconnected,
     {sim::lcdsimOpClose, sim::lcdsimOpDisconnect, sim::lcdsimOpDeInit}},
    {"ShutdownIgnoresFailingCloseAndDisconnect",
     linkState::open,
     [](auto& m) {
       // Both failures are set up together, so shutdown has to carry on past each of them:
       // disconnect still follows the failed close, de-init still follows the failed disconnect,
       // and both handles end up cleared.
       m.failNext(sim::lcdsimOpClose, kOtherError);
       m.failNext(sim::lcdsimOpDisconnect, kOtherError);
     },
     TransitionCase::shutdown,
     linkState::disconnected,
     {sim::lcdsimOpClose, sim::lcdsimOpDisconnect, sim::lcdsimOpDeInit}},
};

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, OutputTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const auto& tc) { return std::string(tc.param.name); });

// After a lost device or connection, the next Update rebuilds only what was
// lost, and frames flow again.
struct RecoveryCase {
  const char* name;
  uint32_t failing;  // the operation that fails in the open state
  uint32_t code;
  // Its first entry also tells whether the connection was lost: a list that starts with connect
  // means a new connection, and one that starts with enumerate means the old one is still in use.
  std::vector<uint32_t> rebuild;
};

class OutputRecoveryTest : public OutputConnectionTest,
                           public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(OutputRecoveryTest, NextUpdateRebuildsWhatWasLost) {
  const RecoveryCase& c = GetParam();
  Reach(linkState::open);
  // Remembered before the failure, so that the check after recovery can tell a kept connection
  // from a new one.
  int32_t oldConnection = output.connectionHandle();
  manager().failNext(c.failing, c.code);
  output.Draw();
  // Confirms that the fault really took the output out of the open state; otherwise the Update
  // below would have nothing to rebuild.
  ASSERT_NE(State(), linkState::open);

  size_t mark = manager().calls().size();
  output.Update(clock.now);
  EXPECT_THAT(OperationsSince(mark), ElementsAreArray(c.rebuild));
  EXPECT_EQ(State(), linkState::open);
  bool sameConnection = output.connectionHandle() == oldConnection;
  // Needs a non-empty rebuild list, since front() is read, and a new connection handle that
  // differs from the old one.
  EXPECT_EQ(sameConnection, c.rebuild.front() != sim::lcdsimOpConnect);

  // Counted only now because a case whose read fails has already sent its frame in the earlier
  // draw. Just the frame after recovery should add one.
  uint64_t before = manager().frameTotal();
  output.Draw();
  EXPECT_EQ(manager().frameTotal(), before + 1);
}

// Device gone costs only the device, so enumerate and open are enough. Any other error here costs
// the connection as well, and the rebuild starts with connect. Send and read failures recover in
// the same way.
const RecoveryCase kRecoveries[] = {
    {"AfterSendDeviceGone",
     sim::lcdsimOpUpdateBitmap,
     kLcdDeviceNotConnected,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"AfterReadDeviceGone",
     sim::lcdsimOpReadSoftButtons,
     kLcdDeviceNotConnected,
     {sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"AfterSendOtherError",
     sim::lcdsimOpUpdateBitmap,
     kOtherError,
     {sim::lcdsimOpConnect, sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
    {"AfterReadOtherError",
     sim::lcdsimOpReadSoftButtons,
     kOtherError,
     {sim::lcdsimOpConnect, sim::lcdsimOpEnumerate, sim::lcdsimOpOpen}},
};

INSTANTIATE_TEST_SUITE_P(Table, OutputRecoveryTest, ::testing::ValuesIn(kRecoveries),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(OutputConnectionTest, EveryUpdateRetriesUntilTheManagerAccepts) {
  // The last argument makes three connects in a row fail, so the fourth Update is the first that
  // can succeed.
  manager().failNext(sim::lcdsimOpConnect, 1722, 3);
  // Nothing in this test moves the clock between the calls, so the retries do not wait for time to
  // pass.
  for (int i = 0; i < 3; ++i) {
    output.Update(clock.now);
    EXPECT_EQ(State(), linkState::disconnected);
  }
  output.Update(clock.now);
  EXPECT_EQ(State(), linkState::open);
  // Four connects but one enumerate and one open: a refused connect ends that Update before it
  // looks for a device.
  EXPECT_THAT(OperationsSince(1),
              ElementsAre(sim::lcdsimOpConnect, sim::lcdsimOpConnect, sim::lcdsimOpConnect,
                          sim::lcdsimOpConnect, sim::lcdsimOpEnumerate, sim::lcdsimOpOpen));
}

TEST_F(OutputConnectionTest, KeyboardPluggedInLaterIsFoundOverTheSameConnection) {
  // Unlike noDeviceForEnumerates, this lasts until it is switched back, so both passes below find
  // no keyboard and their draws send nothing.
  manager().setDevicePresent(false);
  Pass();
  Pass();
  EXPECT_EQ(State(), linkState::connectedNoDevice);
  EXPECT_EQ(manager().frameTotal(), 0u);
  EXPECT_THAT(manager().buttonReads(), IsEmpty()) << "no read without a device";

  manager().setDevicePresent(true);
  Pass();
  EXPECT_EQ(State(), linkState::open);
  EXPECT_EQ(manager().frameTotal(), 1u);
  // The list also keeps connections that have ended, as the shutdown test below shows, so a size
  // of 1 means that no second connection was made at any point.
  EXPECT_EQ(manager().connections().size(), 1u) << "one connection throughout";
}

TEST_F(OutputConnectionTest, ShutdownLeavesTheManagerWithoutConnectionOrDevice) {
  Pass();
  ASSERT_EQ(State(), linkState::open);
  output.Shutdown();
  EXPECT_EQ(State(), linkState::disconnected);
  std::vector<Murmurel::sim::lcdConnectionInfo> connections = manager().connections();
  // Guards the index below. The ended connection is still listed, and its connected flag shows
  // that the manager itself saw the disconnect, not just that the output cleared its handle.
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_FALSE(connections[0].connected);
  EXPECT_FALSE(manager().isInitialised()) << "the only output de-initialised the client layer";
}

}  // namespace
}  // namespace Murmurel::test
