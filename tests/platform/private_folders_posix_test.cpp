// What another local user can put in the applet's way on Linux: a FIFO as
// the LCD manager's library, a shared folder for the log or the runtime
// files, a folder or a link where the quit request goes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/diagnostic_log.h"
#include "platform/environment.h"
#include "platform/instance_lock.h"
#include "platform/library.h"
#include "platform/quit_request.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "tests/support/private_instance_lock.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

// Someone else's uid, for the cases only root can set up.
constexpr uid_t kStranger = 54321;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::u16string uniqueName() {
  std::random_device seed;
  return platform::AnsiToUtf16("MURMUREL-TEST-" + std::to_string(seed()) + std::to_string(seed()));
}

// A folder as another user would leave it in a shared place: writable by
// everyone, and theirs when the test may give it away.
void makeShared(const fs::path& folder) {
  fs::create_directories(folder);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), kStranger, kStranger), 0);
  }
}

TEST(LoadByPath, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempFolder folder;
  const fs::path fifo = folder.path() / "lcdmanager.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::promise<platform::Library> loaded;
  std::future<platform::Library> result = loaded.get_future();
  std::thread loader(
      [&] { loaded.set_value(platform::Library::LoadByPath(fifo.string())); });
  const bool answered = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {
    // The loader waits in open(): a writer that closes at once frees it.
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  loader.join();
  ASSERT_TRUE(answered) << "the load waited on the FIFO";
  platform::Library library = result.get();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_NE(library.LoadError().text.find("not a regular file"), std::string::npos)
      << library.LoadError().text;
}

class LogFolderCheck : public ::testing::Test {
 protected:
  void TearDown() override { platform::StopDiagnosticLog(); }

  // Logs one line into `logFolder` and returns where it went.
  fs::path logInto(const fs::path& logFolder) {
    platform::StartDiagnosticLog(logFolder.string());
    platform::LogLine("marker line");
    platform::FlushDiagnosticLog();
    fs::path used = platform::DiagnosticLogFile();
    platform::StopDiagnosticLog();
    return used;
  }

  PrivateInstanceLock runtime;  // the fallback goes into the test's own folder
  TempFolder folder;
};

// XDG_STATE_HOME naming a shared folder in which another user made
// murmurel/ and a world-writable murmurel.log: not a byte goes there.
TEST_F(LogFolderCheck, AFolderOthersMayWriteIsPassedOverForThePrivateFolder) {
  const fs::path shared = folder.path() / "shared" / "murmurel";
  makeShared(shared);
  const fs::path planted = shared / platform::kLogFileName;
  std::ofstream(planted) << "theirs\n";
  ASSERT_EQ(chmod(planted.c_str(), 0666), 0);

  const fs::path used = logInto(shared);
  EXPECT_EQ(contentOf(planted), "theirs\n");
  ASSERT_NE(used.parent_path(), shared);
  EXPECT_EQ(used.parent_path(), fs::path(*platform::EnvironmentValue("XDG_RUNTIME_DIR")));
  const std::string log = contentOf(used);
  EXPECT_NE(log.find("the log folder is not used: the folder " + shared.string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("marker line"), std::string::npos) << log;
}

// In a folder of the user's own, a log file that is not theirs alone (a
// link planted earlier, a second name of a file elsewhere) is not written.
TEST_F(LogFolderCheck, ALogFileThatIsNotTheUsersOwnIsNotWritten) {
  const fs::path logFolder = folder.path() / "state";
  fs::create_directories(logFolder);
  const fs::path elsewhere = folder.path() / "elsewhere.txt";
  struct FileCase {
    const char* what;
    void (*plant)(const fs::path& log, const fs::path& target);
  } cases[] = {
      {"symbolic link", [](const fs::path& log, const fs::path& target) {
         fs::create_symlink(target, log);
       }},
      {"hard link", [](const fs::path& log, const fs::path& target) {
         fs::create_hard_link(target, log);
       }},
      {"writable by others", [](const fs::path& log, const fs::path& target) {
         fs::copy_file(target, log);
         chmod(log.c_str(), 0666);
       }},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(elsewhere) << "untouched\n";
    const fs::path log = logFolder / platform::kLogFileName;
    c.plant(log, elsewhere);
    logInto(logFolder);
    EXPECT_EQ(contentOf(elsewhere), "untouched\n");
    EXPECT_EQ(contentOf(log), "untouched\n");
    fs::remove(log);
    fs::remove(elsewhere);
  }
}

// The quit request is a plain file of this user's, as /Quit leaves it;
// nothing else at its path asks the applet to end.
TEST(QuitRequestFile, OnlyARegularFileOfTheUsersIsARequest) {
  PrivateInstanceLock lockFolder;
  const fs::path runtime = *platform::EnvironmentValue("XDG_RUNTIME_DIR");
  const std::u16string name = uniqueName();
  const fs::path path = runtime / ("murmurel-" + platform::Utf16ToUtf8(name) + ".quit");
  struct RequestCase {
    const char* what;
    bool isRequest;
    void (*plant)(const fs::path& path);
  } cases[] = {
      {"folder", false, [](const fs::path& p) { fs::create_directory(p); }},
      {"link to a file", false,
       [](const fs::path& p) {
         std::ofstream(p.string() + ".target") << "";
         fs::create_symlink(p.string() + ".target", p);
       }},
      {"FIFO", false, [](const fs::path& p) { mkfifo(p.c_str(), 0600); }},
      {"file of /Quit", true, [](const fs::path& p) { std::ofstream(p) << ""; }},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::QuitRequest request = platform::QuitRequest::Listen(name);
    ASSERT_TRUE(request.IsListening());
    c.plant(path);
    EXPECT_EQ(request.Requested(), c.isRequest);
    EXPECT_FALSE(request.Requested());  // a request counts once; anything else never
    fs::remove_all(path);
    fs::remove(path.string() + ".target");
  }
}

// XDG_RUNTIME_DIR naming a shared sticky folder: the lock and the request
// go to the user's own folder, so another user's file there ends nothing.
TEST(RuntimeFolderCheck, ASharedRuntimeFolderIsPassedOver) {
  TempFolder folder;
  const fs::path shared = folder.path() / "shared";
  makeShared(shared);
  const std::optional<std::string> saved = platform::EnvironmentValue("XDG_RUNTIME_DIR");
  platform::SetEnvironmentValue("XDG_RUNTIME_DIR", shared.string());
  const std::u16string name = uniqueName();
  const std::string part = platform::Utf16ToUtf8(name);
  {
    platform::InstanceLock lock = platform::InstanceLock::Acquire(name);
    platform::QuitRequest request = platform::QuitRequest::Listen(name);
    EXPECT_TRUE(lock.IsHeld()) << platform::Utf16ToUtf8(lock.FailureText());
    ASSERT_TRUE(request.IsListening());
    // What a stranger can do in a sticky folder: make files of their own.
    std::ofstream(shared / ("murmurel-" + part + ".quit")) << "";
    EXPECT_FALSE(request.Requested());
    EXPECT_FALSE(fs::exists(shared / ("murmurel-" + part + ".lock")));
    // The applet's own /Quit still reaches it, through the private folder.
    std::string failure;
    EXPECT_TRUE(platform::QuitRequest::Send(name, failure)) << failure;
    EXPECT_TRUE(request.Requested());
  }
  platform::SetEnvironmentValue("XDG_RUNTIME_DIR", saved);
  const fs::path own = "/tmp/murmurel-" + std::to_string(geteuid());
  fs::remove(own / (part + ".lock"));
  fs::remove(own / (part + ".quit"));
}

// A hive in a folder others may write: they could have planted it (HKLM
// names the LCD manager's library) or would read the settings. It is
// neither read nor written; the private folder holds the hive instead.
TEST(HiveFolderCheck, AHiveWhereOthersMayWriteIsNeitherReadNorWritten) {
  PrivateInstanceLock runtime;
  RegistrySandbox sandbox;
  TempFolder folder;
  const fs::path shared = folder.path() / "shared";
  makeShared(shared);
  const std::string planted =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Planted]\n"
      "\"Value\"=dword:00000001\n\n[HKEY_LOCAL_MACHINE\\Software\\Planted]\n"
      "\"Value\"=dword:00000001\n\n";
  struct HiveCase {
    platform::Hive hive;
    const char* variable;
    const char* fallbackName;
  } cases[] = {
      {platform::Hive::CurrentUser, "MURMUREL_HKCU_FILE", "murmurel-current_user.reg"},
      {platform::Hive::LocalMachine, "MURMUREL_HKLM_FILE", "murmurel-local_machine.reg"},
  };
  for (const HiveCase& c : cases) {
    SCOPED_TRACE(c.variable);
    const fs::path file = shared / "hive.reg";
    std::ofstream(file, std::ios::binary) << planted;
    platform::SetEnvironmentValue(c.variable, file.string());
    EXPECT_FALSE(platform::RegistryKey::OpenForRead(c.hive, u"Software\\Planted").IsOpen());
    platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(c.hive, u"Software\\Ours");
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.SetDword(u"Value", 2));
    EXPECT_EQ(contentOf(file), planted);
    const fs::path fallback = fs::path(*platform::EnvironmentValue("XDG_RUNTIME_DIR")) / c.fallbackName;
    EXPECT_EQ(fs::path(platform::RegistryHiveFile(c.hive)), fallback);
    EXPECT_NE(contentOf(fallback).find("Software\\Ours"), std::string::npos);
    fs::remove(file);
  }
}

// In a folder of the user's, a hive file others may write is not used (its
// keys cannot be opened) and not overwritten, as a damaged one.
TEST(HiveFolderCheck, AHiveFileOthersMayWriteIsNotUsed) {
  RegistrySandbox sandbox;
  const fs::path file = platform::RegistryHiveFile(platform::Hive::CurrentUser);
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n"
      "\"ShowUserPerms\"=dword:00000001\n\n";
  std::ofstream(file, std::ios::binary) << text;
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  EXPECT_FALSE(platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser,
                                                  std::u16string(Murmurel::kSettingsKeyPath))
                   .IsOpen());
  EXPECT_FALSE(platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser,
                                                   std::u16string(Murmurel::kSettingsKeyPath))
                   .IsOpen());
  EXPECT_EQ(contentOf(file), text);
  // The same file, the user's alone, is the settings again.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_TRUE(platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser,
                                                 std::u16string(Murmurel::kSettingsKeyPath))
                  .IsOpen());
}

// A link in the hive's place is not followed: the file it names (another
// program's, say) is neither read as the hive nor written through.
TEST(HiveFolderCheck, AHiveThatIsALinkIsNotFollowed) {
  RegistrySandbox sandbox;
  const fs::path file = platform::RegistryHiveFile(platform::Hive::CurrentUser);
  const fs::path target = sandbox.folder().path() / "elsewhere.reg";
  const std::string text =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n\n";
  std::ofstream(target, std::ios::binary) << text;
  fs::create_symlink(target, file);
  EXPECT_FALSE(platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser,
                                                  std::u16string(Murmurel::kSettingsKeyPath))
                   .IsOpen());
  platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(
      platform::Hive::CurrentUser, std::u16string(Murmurel::kSettingsKeyPath));
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(contentOf(target), text);
  EXPECT_TRUE(fs::is_symlink(file));
}

}  // namespace

}  // namespace Murmurel::test
