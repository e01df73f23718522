/*
 * Checks ReadSmallFile against real files in a temporary folder, and IsRegularFile beside it in
 * the table test. One test walks a table of files, folders and absent paths; the other makes the
 * open itself fail. Both fill the output string beforehand, so a refused read that touches it
 * shows up.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/failure_injection.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

using platform::FileReadResult;
using platform::ReadSmallFile;

constexpr std::size_t kLimit = 10000;

// Copying by iterators compiles whether u8string() yields std::string (C++17) or std::u8string
// (C++20).
std::string PathText(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps Windows from turning "\n" into "\r\n", which would change the sizes; the
  // temporary stream closes at the semicolon, so the bytes are written before any read.
  std::ofstream(path, std::ios::binary) << bytes;
}

struct fileCase {
  const char* what;
  std::string bytes;      // written as the file; unused when not a file
  enum { file, folder, nothing, missingFolder } kind;
  FileReadResult expected;
};

TEST(FileRead, ReadsARegularFileWithinTheLimitAndRefusesTheRest) {
  TempFolder folder;
  // 9998 letters plus two line-end bytes make exactly 10000; the case adding "y" has 10001 and is
  // refused.
  const std::string exact = std::string(kLimit - 2, 'x') + "\r\n";
  // The explicit length 15 carries the first text past its embedded zero and includes the
  // literal's terminator, so that file also ends in a zero byte.
  const fileCase cases[] = {
      {"text with zero bytes and line ends", std::string("api_key=A\0B\r\nz", 15),
       fileCase::file, FileReadResult::Read},
      {"empty", "", fileCase::file, FileReadResult::Read},
      {"exactly the limit", exact, fileCase::file, FileReadResult::Read},
      {"one byte past the limit", exact + "y", fileCase::file, FileReadResult::TooLarge},
      {"a folder", "", fileCase::folder, FileReadResult::NotAFile},
      {"no such file", "", fileCase::nothing, FileReadResult::Missing},
      {"its folder missing", "", fileCase::missingFolder, FileReadResult::Missing},
  };
  int index = 0;
  for (const fileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A name outside ASCII, so the path reaches the system as UTF-16 on
    // Windows rather than through the ANSI code page.
    std::filesystem::path path =
        folder.path() / std::filesystem::u8path("client\xC3\xA4" + std::to_string(index++));
    if (c.kind == fileCase::file) WriteFile(path, c.bytes);
    if (c.kind == fileCase::folder) std::filesystem::create_directory(path);
    if (c.kind == fileCase::missingFolder) path /= "clientquery.ini";
    std::string content = "left alone";
    EXPECT_EQ(ReadSmallFile(PathText(path), kLimit, content), c.expected);
    EXPECT_EQ(content, c.expected == FileReadResult::Read ? c.bytes : "left alone");
    // Size plays no part here: the file past the limit is still a regular file.
    EXPECT_EQ(platform::IsRegularFile(PathText(path)), c.kind == fileCase::file);
  }
}

TEST(FileRead, ARefusedOpenIsAFailureAndLeavesTheContent) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "clientquery.ini";
  WriteFile(path, "api_key=1");
  platform::InjectedFailureForTesting refuse(platform::InjectedCall::FileOpen, "clientquery.ini");
  std::string content = "left alone";
  EXPECT_EQ(ReadSmallFile(PathText(path), kLimit, content), FileReadResult::Failed);
  EXPECT_EQ(content, "left alone");
  // A count of one ties the Failed result to the injected refusal.
  EXPECT_EQ(refuse.Failures(), 1u);
}

}  // namespace

}  // namespace Murmurel::test
