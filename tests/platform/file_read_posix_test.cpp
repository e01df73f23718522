// What Linux can put in a file's place: none of it is read or waited on.
#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

using platform::FileReadResult;

TEST(FileRead, AFifoOrADeviceIsNotAFileAndIsNotWaitedOn) {
  TempFolder folder;
  const std::string fifo = (folder.path() / "clientquery.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with no writer would block a plain open for ever: the test
  // ends only if the read does not wait.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    std::string content = "left alone";
    EXPECT_EQ(platform::ReadSmallFile(path, 65536, content), FileReadResult::NotAFile);
    EXPECT_EQ(content, "left alone");
    EXPECT_FALSE(platform::IsRegularFile(path));
  }
}

// As an open by the name would: the user may keep the file elsewhere.
TEST(FileRead, ALinkIsFollowedToItsFile) {
  TempFolder folder;
  const std::filesystem::path target = folder.path() / "real.ini";
  std::ofstream(target, std::ios::binary) << "api_key=L";
  const std::filesystem::path link = folder.path() / "clientquery.ini";
  std::filesystem::create_symlink(target, link);
  std::string content;
  EXPECT_EQ(platform::ReadSmallFile(link.string(), 65536, content), FileReadResult::Read);
  EXPECT_EQ(content, "api_key=L");
  EXPECT_TRUE(platform::IsRegularFile(link.string()));
}

}  // namespace

}  // namespace Murmurel::test
