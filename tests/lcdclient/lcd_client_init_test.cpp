// LcdClientInit and LcdClientDeInit: finding, loading and binding the
// manager's library through its registry value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "lcdclient/LcdClient.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/lcd_manager_sandbox.h"

namespace Murmurel::test {

namespace {

using Murmurel::sim::lcdManagerControl;
using platform::Hive;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::ValueType;

// Checks how LcdClientInit gets from the default value of a registry key to a loaded manager, and
// which state init and de-init leave the layer in. Tests that arrange the registry themselves
// build the sandbox with false, then write the value through setPath or as raw bytes. The others
// use the default sandbox, where init can work at once. The failure cases share one test body and
// differ only in what they put in place before init. Since the layer keeps its state between
// calls, a test that calls init again has to call de-init first, unless it expects the refusal.
RegistryKey serverKey() {
  return RegistryKey::CreateOrOpen(Hive::LocalMachine, kLcdServerBinaryKey);
}

// The empty name selects the key's default value. A failed ASSERT leaves only this helper, so the
// calling test goes on with the failure recorded.
void setPath(const std::string& path) {
  ASSERT_TRUE(serverKey().SetString(u"", platform::AnsiToUtf16(path)));
}

// The UTF-16 bytes of a string value without its terminating zero.
std::vector<uint8_t> unterminated(const std::string& text) {
  // Each byte becomes a low byte followed by a zero high byte, so "C:" gives 43 00 3A 00. This is
  // right for ASCII text only. A caller that wants the terminator appends a '\0', which adds 00
  // 00.
  std::vector<uint8_t> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// The cases are built when the tests are registered, before a sandbox exists. Holding the
// arrangement as a function delays the registry writes until the test body runs it.
struct InitFailure {
  const char* name;
  std::function<void()> arrange;
};

class LcdClientInitFailure : public ::testing::TestWithParam<InitFailure> {};

TEST_P(LcdClientInitFailure, Gives1722AndStaysUninitialised) {
  LcdManagerSandbox sandbox(false);
  GetParam().arrange();
  EXPECT_EQ(LcdClientInit(), kLcdServerUnavailable);
  // Still not initialised: the forwarders refuse and a later init may work.
  LcdConnectRecord record{};
  EXPECT_EQ(LcdClientConnect(&record), kLcdNotStarted);
  // With nothing initialised there is nothing to end, and that counts as success.
  EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
  // Registers the working manager in place of what the case arranged, so the init below shows that
  // the failed one left nothing in its way.
  lcdManagerControl::registerStandIn();
  EXPECT_EQ(LcdClientInit(), kLcdSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LcdClientInitFailure,
    ::testing::Values(
        InitFailure{"NoKey", [] {}},
        InitFailure{"KeyWithoutDefaultValue",
                    [] { ASSERT_TRUE(serverKey().SetString(u"Other", u"x")); }},
        InitFailure{"DwordValue", [] { ASSERT_TRUE(serverKey().SetDword(u"", 1)); }},
        InitFailure{"BinaryValueHoldingThePath",
                    [] {
                      // The path is right and terminated, so only the value's type can be the
                      // reason for the refusal.
                      RegistryValue value{ValueType::Binary,
                                          unterminated(lcdManagerControl::standInPath() + '\0')};
                      ASSERT_TRUE(serverKey().Set(u"", value));
                    }},
        InitFailure{"ExpandStringValueHoldingThePath",
                    [] {
                      // The same bytes as in the case above under another type: a string type that
                      // is not the plain one is refused too.
                      RegistryValue value{ValueType::ExpandString,
                                          unterminated(lcdManagerControl::standInPath() + '\0')};
                      ASSERT_TRUE(serverKey().Set(u"", value));
                    }},
        InitFailure{"EmptyPath", [] { setPath(""); }},
        InitFailure{"MissingFile",
                    [] { setPath(platform::ProgramDirectory() + "no-such-lcd-manager.lib"); }},
        InitFailure{"PathLongerThan259Bytes",
                    [] { setPath(lcdManagerControl::standInPath() + std::string(260, 'x')); }},
        InitFailure{"LibraryWithoutGetInterface",
                    [] { setPath(lcdManagerControl::noEntryLibraryPath()); }},
        InitFailure{"GetInterfaceGivesNoTable",
                    [] { setPath(lcdManagerControl::faultyManagerPath()); }},
        InitFailure{"TableWithAMissingSlot",
                    [] {
                      // Same path as the client layer loads: the mode reaches its copy.
                      platform::Library faulty =
                          platform::Library::LoadByPath(lcdManagerControl::faultyManagerPath());
                      ASSERT_TRUE(faulty.IsLoaded());
                      auto setMode =
                          reinterpret_cast<void (*)(uint32_t)>(faulty.Resolve("lcdfaultySetMode"));
                      ASSERT_NE(setMode, nullptr);
                      setMode(1);
                      setPath(lcdManagerControl::faultyManagerPath());
                      faulty.Free();
                    }}),
    [](const ::testing::TestParamInfo<InitFailure>& param) {
      // The name becomes part of the test's name, so it has to be unique and may hold only
      // letters, digits and underscores.
      return std::string(param.param.name);
    });

TEST(LcdClientInit, ReadsAnUnterminatedStringValueUpToItsEnd) {
  LcdManagerSandbox sandbox(false);
  // A registry string may be stored without its terminating zero, so the reader has to stop at the
  // value's size instead of looking for a zero.
  RegistryValue value{ValueType::String, unterminated(lcdManagerControl::standInPath())};
  ASSERT_TRUE(serverKey().Set(u"", value));
  EXPECT_EQ(LcdClientInit(), kLcdSuccess);
  EXPECT_TRUE(sandbox.control().isInitialised());
}

TEST(LcdClientInit, PathOf259BytesLoadsAndOf260IsRefused) {
  LcdManagerSandbox sandbox(false);
  std::filesystem::path source = lcdManagerControl::standInPath();
  std::filesystem::path file = source.filename();
  // Counts all but the padding, with one byte for each of the two separators. With a sandbox path
  // of 40 bytes and a file name of 20 this is 62, so 197 bytes of padding make 40 + 1 + 197 + 1 +
  // 20 = 259.
  size_t fixed = sandbox.folder().path().string().size() + 1 + file.string().size() + 1;
  // Pad a folder name so that the whole path is exactly 259, then 260 bytes.
  for (size_t length : {size_t{259}, size_t{260}}) {
    // Without this the unsigned subtraction below could wrap to a huge length, or give an empty
    // folder name.
    ASSERT_LT(fixed, length);
    std::filesystem::path folder = sandbox.folder().path() / std::string(length - fixed, 'd');
    std::filesystem::create_directory(folder);
    std::string path = (folder / file).string();
    ASSERT_EQ(path.size(), length);
    // The file exists at both lengths, so the refusal at 260 comes from the length and not from a
    // missing file. The two folder names differ, so the second copy does not meet the first, which
    // copy_file would report as an error.
    std::filesystem::copy_file(source, path);
    setPath(path);
    // The copy is a library of its own; its state is not the sandbox's.
    uint32_t expected = length == 259 ? kLcdSuccess : kLcdServerUnavailable;
    EXPECT_EQ(LcdClientInit(), expected) << length;
    // After the 259-byte path this ends the layer, so the next init looks at the registry again
    // instead of giving 1247.
    EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
  }
}

TEST(LcdClientInit, SucceedsOnceThenGives1247WithoutCallingTheManagerAgain) {
  LcdManagerSandbox sandbox;
  lcdManagerControl& manager = sandbox.control();
  EXPECT_EQ(LcdClientInit(), kLcdSuccess);
  EXPECT_TRUE(manager.isInitialised());
  EXPECT_EQ(LcdClientInit(), kLcdAlreadyInitialized);
  // One entry after two init calls: the second was answered by the layer itself.
  EXPECT_EQ(manager.operations(), (std::vector<uint32_t>{sim::lcdsimOpInit}));

  EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
  EXPECT_FALSE(manager.isInitialised());
  EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);  // not initialised: the manager is not called
  EXPECT_EQ(manager.operations(), (std::vector<uint32_t>{sim::lcdsimOpInit, sim::lcdsimOpDeInit}));

  EXPECT_EQ(LcdClientInit(), kLcdSuccess);  // and it can start again
}

TEST(LcdClientInit, GivesTheManagersInitResultAndCountsAsInitialisedAnyway) {
  LcdManagerSandbox sandbox;
  // Here the library loads and binds, and only the manager's own init fails. Unlike the 1722
  // cases, that leaves the layer started, so a de-init is still due.
  sandbox.control().failNext(sim::lcdsimOpInit, 31);
  EXPECT_EQ(LcdClientInit(), 31u);
  EXPECT_EQ(LcdClientInit(), kLcdAlreadyInitialized);
  LcdConnectRecord record{};
  EXPECT_EQ(LcdClientConnect(&record), kLcdSuccess);  // forwarded, not 1062
  EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
  EXPECT_EQ(sandbox.control().operations(),
            (std::vector<uint32_t>{sim::lcdsimOpInit, sim::lcdsimOpConnect, sim::lcdsimOpDeInit}));
}

TEST(LcdClientDeInit, GivesTheManagersResultAndEndsTheLayerAnyway) {
  LcdManagerSandbox sandbox;
  ASSERT_EQ(LcdClientInit(), kLcdSuccess);
  sandbox.control().failNext(sim::lcdsimOpDeInit, 1359);
  EXPECT_EQ(LcdClientDeInit(), 1359u);
  // The manager refused to end, yet the layer no longer forwards, and the init below is not
  // answered with 1247.
  EXPECT_EQ(LcdClientClose(201), kLcdNotStarted);
  EXPECT_EQ(LcdClientInit(), kLcdSuccess);
}

// A relative path would be found against the current directory, wherever
// the program was started from: it is refused even when the current
// directory holds the manager.
TEST(LcdClientInit, ARelativeRegisteredPathIsRefused) {
  LcdManagerSandbox sandbox(false);
  const std::filesystem::path standIn = lcdManagerControl::standInPath();
  const std::string name = standIn.filename().string();
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow. The loop uses EXPECT, so a failed check does not skip that step.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(standIn.parent_path());
  for (const std::string& relative : {name, "./" + name, ".\\" + name}) {
    setPath(relative);
    EXPECT_EQ(LcdClientInit(), kLcdServerUnavailable) << relative;
    EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
  }
  std::filesystem::current_path(before);
  // The same file by its full path loads, so it was the relative form that was refused.
  setPath(standIn.string());
  EXPECT_EQ(LcdClientInit(), kLcdSuccess);
  EXPECT_EQ(LcdClientDeInit(), kLcdSuccess);
}

}  // namespace

}  // namespace Murmurel::test
