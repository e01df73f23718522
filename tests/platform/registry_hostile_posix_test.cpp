// The registry stand-in against hive files it must not use: something
// other than a regular file in the file's place, and files damaged in one
// line. Neither may hang the caller, be read in part, or be overwritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/registry.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

using platform::Hive;
using platform::RegistryKey;

const std::u16string kKey = u"Software\\MurmurelTest\\Hostile";

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every operation a start makes, run on its own thread so that a hang
// shows as a failure instead of stopping the test program. A FIFO that
// held the reader gets a writer opened and closed, which lets it go.
void expectEveryOperationRefusesPromptly(const std::string& file) {
  auto operations = std::async(std::launch::async, [] {
    bool anyOpened = RegistryKey::OpenForRead(Hive::CurrentUser, kKey).IsOpen();
    RegistryKey created = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
    anyOpened = anyOpened || created.IsOpen() || created.SetDword(u"x", 1);
    return anyOpened;
  });
  bool finished = operations.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(finished) << "a registry operation waited on " << file;
  while (operations.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    int writer = open(file.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  EXPECT_FALSE(operations.get()) << file;
}

TEST(RegistryHostileFile, AnythingButARegularFileCountsAsUnreadable) {
  RegistrySandbox sandbox;
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  struct Case {
    const char* what;
    std::function<bool()> make;
    mode_t kind;
  };
  const Case cases[] = {
      {"a FIFO", [&] { return mkfifo(file.c_str(), 0600) == 0; }, S_IFIFO},
      {"a folder", [&] { return mkdir(file.c_str(), 0700) == 0; }, S_IFDIR},
      {"a device", [&] { return symlink("/dev/null", file.c_str()) == 0; }, S_IFCHR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    ASSERT_TRUE(c.make());
    expectEveryOperationRefusesPromptly(file);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, c.kind) << "the thing in the file's place was replaced";
  }
  std::filesystem::remove_all(file);
}

// One damaged line, from a hand edit or a disk fault: the file is not used
// (the key cannot be opened), never rewritten without the line, and the
// reason goes to stderr once, not at every call.
TEST(RegistryHostileFile, ADamagedFileIsNeitherUsedNorRewrittenAndTheReasonIsTold) {
  RegistrySandbox sandbox;
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\MurmurelTest\\Hostile]\n"
      "\"kept\"=dword:00000001\n"
      "\"cut\"=hex:01,0\n"
      "\"after\"=dword:00000002\n";
  {
    std::ofstream out(file, std::ios::binary);
    out << damaged;
  }
  TempFolder logFolder;
  platform::StartDiagnosticLog(logFolder.path().string());
  testing::internal::CaptureStderr();
  RegistryKey read = RegistryKey::OpenForRead(Hive::CurrentUser, kKey);
  RegistryKey created = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
  EXPECT_FALSE(created.SetDword(u"new", 3));
  EXPECT_FALSE(platform::DeleteRegistryKeyTree(Hive::CurrentUser, u"Software\\MurmurelTest"));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(read.IsOpen());
  EXPECT_FALSE(created.IsOpen());
  EXPECT_EQ(readFile(file), damaged);
  EXPECT_NE(told.find(file), std::string::npos) << told;
  EXPECT_NE(told.find("line 5"), std::string::npos) << told;
  EXPECT_EQ(told.find(file), told.rfind(file)) << "told more than once: " << told;
  platform::FlushDiagnosticLog();
  const std::string logged = readFile(platform::DiagnosticLogFile());
  platform::StopDiagnosticLog();
  EXPECT_NE(logged.find(file + " cannot be read whole (line 5"), std::string::npos) << logged;
}

}  // namespace

}  // namespace Murmurel::test
