/*
 * Checks where findClientQueryKey takes its key from, against files laid in a temporary folder and
 * a key stored as the setting. The file cases go in a fixed order: lay the files, point APPDATA
 * and HOME at them, look up. Those variables belong to the whole process, so savedVariable puts
 * them back when a test ends, also when an ASSERT leaves it early.
 */
#include "teamspeak/clients/ts3/cq_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "settings/settings.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

// Puts an environment variable back as it was.
class savedVariable {
 public:
  // The destructor hands back the same optional that was read here, empty or not. Copying is
  // deleted because a copy would restore the variable a second time.
  explicit savedVariable(const char* name) : name_(name), value_(platform::EnvironmentValue(name)) {}
  ~savedVariable() { platform::SetEnvironmentValue(name_, value_); }
  savedVariable(const savedVariable&) = delete;
  savedVariable& operator=(const savedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> value_;
};

// What lies where the client keeps its clientquery.ini.
struct iniPlace {
  enum { nothing, file, folder } kind = nothing;
  std::string text;
};

void Lay(const std::filesystem::path& ini, const iniPlace& place) {
  if (place.kind == iniPlace::nothing) return;
  std::filesystem::create_directories(ini.parent_path());
  if (place.kind == iniPlace::folder) {
    std::filesystem::create_directory(ini);
  } else {
    std::ofstream(ini, std::ios::binary) << place.text;
  }
}

TEST(ClientQueryKeyFile, TheWindowsFolderFirstThenTheHomeFolderOnlyAFileWithinItsLimit) {
  // The key line is 18 bytes, so the whole text is 65536 + 18 = 65554 bytes, past the limit. Cut
  // to its first 65536 bytes it still begins with the key line and must be read.
  const std::string big = "api_key=BIGK-EY00\n" + std::string(64 * 1024, '#');
  struct keyCase {
    const char* what;
    iniPlace appData;
    iniPlace home;
    std::string expected;
  } cases[] = {
      {"both: the Windows folder's", {iniPlace::file, "[x]\r\napi_key=APPD-ATA1 \r\n"},
       {iniPlace::file, "api_key=HOME-0001\n"}, "APPD-ATA1"},
      {"no key line in the first", {iniPlace::file, "[x]\nother=1\n"},
       {iniPlace::file, "api_key=HOME-0001\n"}, "HOME-0001"},
      {"a folder in the first's place", {iniPlace::folder, ""},
       {iniPlace::file, "api_key=HOME-0001\n"}, "HOME-0001"},
      {"the first past 64 KiB", {iniPlace::file, big}, {iniPlace::nothing, ""}, ""},
      {"exactly 64 KiB", {iniPlace::file, big.substr(0, 64 * 1024)}, {iniPlace::nothing, ""},
       "BIGK-EY00"},
      {"neither", {iniPlace::nothing, ""}, {iniPlace::nothing, ""}, ""},
  };
  RegistrySandbox registry{{u"Software\\Murmurel"}};
  // A stored setting would win over the files and spoil the cases below, so the test stops here if
  // there is one.
  ASSERT_EQ(readClientQueryKey(), u"");
  savedVariable appDataBefore("APPDATA");
  savedVariable homeBefore("HOME");
  for (const keyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that no file of an earlier case can answer for this one.
    TempFolder folder;
    const std::string appData = (folder.path() / "AppData").string();
    const std::string home = (folder.path() / "home").string();
    // The paths as the reader builds them (on Linux the first is one
    // name with backslashes in it, beside AppData).
    Lay(std::filesystem::path(appData + "\\TS3Client\\clientquery.ini"), c.appData);
    Lay(std::filesystem::path(home + "/.ts3client/clientquery.ini"), c.home);
    platform::SetEnvironmentValue("APPDATA", appData);
    platform::SetEnvironmentValue("HOME", home);
    EXPECT_EQ(findClientQueryKey(), c.expected);
  }
}

TEST(ClientQueryKeyFile, TheSettingComesBeforeAnyFile) {
  RegistrySandbox registry{{u"Software\\Murmurel"}};
  TempFolder folder;
  savedVariable homeBefore("HOME");
  const std::string home = folder.path().string();
  // The file holds a key of its own, so the result shows which source wins.
  Lay(std::filesystem::path(home + "/.ts3client/clientquery.ini"), {iniPlace::file, "api_key=F\n"});
  platform::SetEnvironmentValue("HOME", home);
  ASSERT_TRUE(storeClientQueryKey(u"SETT-ING1"));
  EXPECT_EQ(findClientQueryKey(), "SETT-ING1");
}

}  // namespace

}  // namespace Murmurel::test
