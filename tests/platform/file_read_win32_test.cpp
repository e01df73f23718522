// What Windows can put behind a file's name: none of it is read or waited on.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/file_read.h"

namespace Murmurel::test {

namespace {

using platform::FileReadResult;

TEST(FileRead, APipeOrADeviceIsNotAFileAndIsNotWaitedOn) {
  std::random_device seed;
  const std::string pipe = "\\\\.\\pipe\\murmurel-test-" + std::to_string(seed());
  // A pipe with its server waiting: opening it by name connects, and a
  // read would wait for the server to write.
  HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (const std::string& path : {pipe, std::string("NUL")}) {
    SCOPED_TRACE(path);
    std::string content = "left alone";
    EXPECT_EQ(platform::ReadSmallFile(path, 65536, content), FileReadResult::NotAFile);
    EXPECT_EQ(content, "left alone");
    EXPECT_FALSE(platform::IsRegularFile(path));
  }
  CloseHandle(server);
}

}  // namespace

}  // namespace Murmurel::test
