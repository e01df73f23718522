// Initialising and shutting down outputs: the client layer is initialised
// by the first output and de-initialised when no initialised output is
// left, whatever order Initialize and Shutdown come in; the connect record
// reaches the manager as given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "lcdclient/LcdClient.h"
#include "tests/support/output_fixture.h"

namespace Murmurel::test {
namespace {

using ::testing::ElementsAreArray;

// Drives real outputs against a sandboxed manager that logs the operations reaching it, then
// compares that log with what each scenario expects. The lifecycle table replays steps on three
// outputs, while the single tests cover failed initialisation, pages and surfaces, and the words
// passed on connecting. The outputs share one count of initialised outputs that outlives a test,
// so an output left initialised would distort the tests after it. Initialize brings the layer up,
// but connecting waits for Update, which is why the record tests call both before reading what the
// manager saw.
enum class action { initialize, shutdown };

struct LifecycleStep {
  int output;  // 0 to 2
  action what;
  // An empty list is a check too: the step must not reach the manager at all.
  std::vector<uint32_t> operations;  // what the manager sees during the step
};

struct LifecycleCase {
  const char* name;
  std::vector<LifecycleStep> steps;
};

class OutputLifecycleTest : public ::testing::TestWithParam<LifecycleCase> {
 protected:
  LcdManagerSandbox sandbox;
};

TEST_P(OutputLifecycleTest, ClientLayerLivesExactlyWhileAnOutputIsInitialised) {
  ASSERT_TRUE(sandbox.control().isLoaded());
  InspectableOutput outputs[3];
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const LifecycleStep& step = GetParam().steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // Length of the log before the step, used below as the offset of the step's own entries. In
    // the first case the last step starts at mark 1, after the single init, so the slice holds
    // just the de-init.
    size_t mark = sandbox.control().calls().size();
    if (step.what == action::initialize) {
      // EXPECT rather than ASSERT, because an early return would skip the clean-up loop at the
      // end.
      EXPECT_EQ(outputs[step.output].Initialize(), S_OK);
    } else {
      outputs[step.output].Shutdown();
    }
    std::vector<uint32_t> all = sandbox.control().operations();
    EXPECT_THAT(std::vector<uint32_t>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()),
                ElementsAreArray(step.operations));
  }
  EXPECT_FALSE(sandbox.control().isInitialised()) << "every case ends with all outputs shut down";
  // Leaves the shared count at 0 for later tests even when a step failed.
  for (InspectableOutput& output : outputs) output.Shutdown();
}

constexpr action kInit = action::initialize;
constexpr action kShut = action::shutdown;

// The expected operations follow from the count of initialised outputs: init at 0 to 1, de-init at
// 1 to 0, nothing otherwise. In LayerComesBackAfterTheLastShutdown the count runs 1, 0, 0, 1, 2,
// 1, 0, giving init, de-init, nothing, init, nothing, nothing, de-init.
const LifecycleCase kLifecycles[] = {
    {"SecondOutputSharesTheLayerAndTheLastDeInitialises",
     {{0, kInit, {sim::lcdsimOpInit}},
      {1, kInit, {}},
      {0, kShut, {}},
      {1, kShut, {sim::lcdsimOpDeInit}}}},
    {"EitherOutputCanBeTheLast",
     {{0, kInit, {sim::lcdsimOpInit}},
      {1, kInit, {}},
      {1, kShut, {}},
      {0, kShut, {sim::lcdsimOpDeInit}}}},
    {"ShutdownBeforeAnyInitializeLeavesNoDebt",
     {{2, kShut, {}}, {0, kInit, {sim::lcdsimOpInit}}, {0, kShut, {sim::lcdsimOpDeInit}}}},
    {"ShutdownOfAnUninitialisedOutputKeepsTheLayer",
     {{0, kInit, {sim::lcdsimOpInit}}, {2, kShut, {}}, {0, kShut, {sim::lcdsimOpDeInit}}}},
    {"SecondShutdownChangesNothing",
     {{0, kInit, {sim::lcdsimOpInit}},
      {1, kInit, {}},
      {0, kShut, {}},
      {0, kShut, {}},
      {1, kShut, {sim::lcdsimOpDeInit}}}},
    {"LayerComesBackAfterTheLastShutdown",
     {{0, kInit, {sim::lcdsimOpInit}},
      {0, kShut, {sim::lcdsimOpDeInit}},
      {0, kShut, {}},
      {1, kInit, {sim::lcdsimOpInit}},
      {0, kInit, {}},
      {1, kShut, {}},
      {0, kShut, {sim::lcdsimOpDeInit}}}},
    {"InitializeTwiceCountsTheOutputOnce",
     {{0, kInit, {sim::lcdsimOpInit}}, {0, kInit, {}}, {0, kShut, {sim::lcdsimOpDeInit}}}},
};

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, OutputLifecycleTest, ::testing::ValuesIn(kLifecycles),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(OutputLifecycle, FailedInitializeLeavesTheCountAsItWas) {
  LcdManagerSandbox sandbox(/*registerStandIn=*/false);
  ASSERT_TRUE(sandbox.control().isLoaded());
  {
    InspectableOutput failing;
    EXPECT_EQ(failing.Initialize(), E_FAIL) << "no manager registered";
    // An Update after the failed Initialize must not connect, so the handle stays at its empty
    // value.
    failing.Update(0);
    EXPECT_EQ(failing.connectionHandle(), kLcdNoHandle);
    failing.Shutdown();  // as the facade does after a failed Initialize
  }
  // Connecting directly probes the layer from outside: this answer shows that no count was left
  // behind.
  EXPECT_EQ(LcdClientConnect(nullptr), kLcdNotStarted) << "the client layer is not initialised";

  ASSERT_TRUE(Murmurel::sim::lcdManagerControl::registerStandIn());
  InspectableOutput output;
  ASSERT_EQ(output.Initialize(), S_OK);
  // A count left at 1 would make this look like a second output, whose Initialize sends the
  // manager nothing, and the manager would stay uninitialised.
  EXPECT_TRUE(sandbox.control().isInitialised()) << "the count was back at 0";
  output.Shutdown();
  EXPECT_FALSE(sandbox.control().isInitialised()) << "and reached 0 again";
}

class OutputInitFailureTest : public ::testing::TestWithParam<uint32_t> {};

// 1247 too: the manager's own answer, not the layer's.
TEST_P(OutputInitFailureTest, ManagerWhoseInitFailsLeavesTheLayerReleased) {
  LcdManagerSandbox sandbox;
  ASSERT_TRUE(sandbox.control().isLoaded());
  // Makes the manager answer its next init with the code under test; the later output's init
  // succeeds again.
  sandbox.control().failNext(sim::lcdsimOpInit, GetParam());
  InspectableOutput failing;
  EXPECT_EQ(failing.Initialize(), E_FAIL);
  EXPECT_EQ(LcdClientConnect(nullptr), kLcdNotStarted) << "no output holds the layer";
  failing.Shutdown();

  InspectableOutput output;
  EXPECT_EQ(output.Initialize(), S_OK) << "the next output comes up";
  output.Shutdown();
  // Exactly one de-init stands between the two inits, so the failed Initialize and the Shutdown
  // after it release the layer once between them, not twice.
  EXPECT_THAT(sandbox.control().operations(),
              ElementsAreArray({sim::lcdsimOpInit, sim::lcdsimOpDeInit, sim::lcdsimOpInit,
                                sim::lcdsimOpDeInit}));
}

// The "already initialised" code has to fail just as 31 does; treating it as success would make
// Initialize return S_OK.
INSTANTIATE_TEST_SUITE_P(Codes, OutputInitFailureTest,
                         ::testing::Values(31u, kLcdAlreadyInitialized));

TEST(OutputLifecycle, InitializeAlsoInitialisesEveryPageAndTheOwnSurface) {
  LcdManagerSandbox sandbox;
  // The pages are declared before the output that is given their addresses, so they are destroyed
  // after it.
  OutputTestPage first(0);
  OutputTestPage second(1);
  InspectableOutput output;
  output.AddPage(&first);
  output.AddPage(&second);
  EXPECT_EQ(output.GetScreenBitmap(), nullptr) << "no surface before Initialize";
  ASSERT_EQ(output.Initialize(), S_OK);
  EXPECT_NE(output.GetScreenBitmap(), nullptr);
  EXPECT_NE(first.GetScreenBitmap(), nullptr);
  EXPECT_NE(second.GetScreenBitmap(), nullptr);
  EXPECT_EQ(second.GetWidth(), kLcdWidth);
  output.Shutdown();
  EXPECT_NE(first.GetScreenBitmap(), nullptr) << "Shutdown leaves the pages as they are";
}

// The configure callback the tests register: counts its calls in the
// context it was registered with.
uint32_t OUTSIDE_CALL countingConfigure(int32_t, void* context) {
  // The cast is valid only if the context is the address of a std::atomic<int>, as configureCalls
  // is.
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
  return 0;
}

uint64_t word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
// Going through uintptr_t zero-extends where pointers have 32 bits: -1 becomes 0xFFFFFFFF there,
// not 64 set bits.
uint64_t word(intptr_t value) { return static_cast<uintptr_t>(value); }
// A function pointer does not convert implicitly to const void*, so it needs its own overload.
uint64_t word(LcdConfigureCallback callback) { return reinterpret_cast<uintptr_t>(callback); }

class OutputConnectRecordTest : public ::testing::Test {
 protected:
  // Needs an initialised output, since Update makes the connection. It uses EXPECT because ASSERT
  // cannot return from a non-void function, and hands back an empty record when there is no
  // connection, so that back() is not called on an empty vector.
  Murmurel::sim::lcdConnectionInfo ConnectOnce() {
    output.Update(0);
    std::vector<Murmurel::sim::lcdConnectionInfo> connections = sandbox.control().connections();
    EXPECT_EQ(connections.size(), 1u);
    return connections.empty() ? Murmurel::sim::lcdConnectionInfo{} : connections.back();
  }
  // Runs before the members are destroyed and also after a failed ASSERT, so the output shuts down
  // while the sandbox and the call counter still exist.
  ~OutputConnectRecordTest() override { output.Shutdown(); }

  LcdManagerSandbox sandbox;
  InspectableOutput output;
  std::atomic<int> configureCalls{0};
};

TEST_F(OutputConnectRecordTest, AllSixWordsReachTheManagerUnchanged) {
  static const char16_t kName[] = u"Murmurel under test";
  LcdConnectRecord record;
  record.friendlyName = kName;
  record.flagA = 0x11;
  record.flagB = 0x22;
  record.configCallback = countingConfigure;
  record.configContext = &configureCalls;
  record.connection = 0x5A5A;
  ASSERT_EQ(output.Initialize(&record), S_OK);
  // Had the output kept a pointer to the record, words[1] would arrive as 0x77 instead of 0x11.
  record.flagA = 0x77;  // the output keeps its own copy

  Murmurel::sim::lcdConnectionInfo seen = ConnectOnce();
  EXPECT_EQ(seen.friendlyName, kName);
  // Compares the address, not the text: the name pointer itself is passed on, so the caller's
  // string has to stay alive.
  EXPECT_EQ(seen.words[0], word(kName));
  EXPECT_EQ(seen.words[1], 0x11u);
  EXPECT_EQ(seen.words[2], 0x22u);
  EXPECT_EQ(seen.words[3], word(&countingConfigure));
  EXPECT_EQ(seen.words[4], word(&configureCalls));
  EXPECT_EQ(seen.words[5], 0x5A5Au) << "the connection word as the caller left it";
  EXPECT_EQ(output.connectionHandle(), seen.connection) << "filled in by the manager";

  // The optional holds the callback's return value, 0, which differs from the nullopt given when
  // no callback is registered.
  EXPECT_EQ(sandbox.control().callConfigure(), std::optional<uint32_t>(0u));
  EXPECT_EQ(configureCalls.load(), 1);
}

TEST_F(OutputConnectRecordTest, WithoutARecordTheDefaultsGoOut) {
  ASSERT_EQ(output.Initialize(), S_OK);
  Murmurel::sim::lcdConnectionInfo seen = ConnectOnce();
  EXPECT_EQ(seen.friendlyName, u"My App");
  EXPECT_EQ(seen.words[1], 0u);
  EXPECT_EQ(seen.words[2], 0u);
  EXPECT_EQ(seen.words[3], 0u);
  EXPECT_EQ(seen.words[4], 0u);
  EXPECT_EQ(seen.words[5], word(intptr_t{kLcdNoHandle}));
  EXPECT_EQ(sandbox.control().callConfigure(), std::nullopt) << "no callback registered";
}

// Name and flags fall back to their defaults, while callback and context survive. The context must
// therefore outlive a later Initialize without a record. There is no Update before the Shutdown,
// so ConnectOnce still finds a single connection.
TEST_F(OutputConnectRecordTest, ReinitialisingWithoutARecordKeepsTheCallback) {
  LcdConnectRecord record;
  record.friendlyName = u"First";
  record.flagA = 1;
  record.flagB = 1;
  record.configCallback = countingConfigure;
  record.configContext = &configureCalls;
  ASSERT_EQ(output.Initialize(&record), S_OK);
  output.Shutdown();
  ASSERT_EQ(output.Initialize(), S_OK);

  Murmurel::sim::lcdConnectionInfo seen = ConnectOnce();
  EXPECT_EQ(seen.friendlyName, u"My App");
  EXPECT_EQ(seen.words[1], 0u);
  EXPECT_EQ(seen.words[3], word(&countingConfigure));
  EXPECT_EQ(seen.words[4], word(&configureCalls));
}

}  // namespace
}  // namespace Murmurel::test
