#include "platform/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

using platform::Library;
namespace fs = std::filesystem;

using AnswerFunction = int (*)();
using TwiceFunction = int (*)(int);

TEST(Library, LoadsTheTestLibraryBesideTheProgramByBareName) {
  Library library = Library::LoadByName(MURMUREL_TESTLIB_FILE);
  ASSERT_TRUE(library.IsLoaded());
  auto answer = reinterpret_cast<AnswerFunction>(library.Resolve("murmurel_testlib_answer"));
  auto twice = reinterpret_cast<TwiceFunction>(library.Resolve("murmurel_testlib_twice"));
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(twice(21), 42);
  EXPECT_EQ(library.Resolve("murmurel_testlib_missing"), nullptr);
  EXPECT_TRUE(library.Free());
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_FALSE(library.Free());
  EXPECT_EQ(library.Resolve("murmurel_testlib_answer"), nullptr);
}

TEST(Library, MissingLibraryAndNamesWithAFolderDoNotLoad) {
  EXPECT_FALSE(Library::LoadByName("murmurel_no_such_library.dll").IsLoaded());
  EXPECT_FALSE(Library::LoadByName("").IsLoaded());
  // A name with a folder in it is a relative path, not a bare name.
  std::string relative = std::string("bin/") + MURMUREL_TESTLIB_FILE;
  EXPECT_FALSE(Library::LoadByName(relative).IsLoaded());
  EXPECT_FALSE(Library::LoadByPath("").IsLoaded());
}

TEST(Library, MoveHandsTheHandleOver) {
  Library first = Library::LoadByName(MURMUREL_TESTLIB_FILE);
  ASSERT_TRUE(first.IsLoaded());
  Library second = std::move(first);
  EXPECT_FALSE(first.IsLoaded());
  EXPECT_NE(second.Resolve("murmurel_testlib_answer"), nullptr);
}

TEST(Library, BareNameIsNeverTakenFromTheCurrentDirectory) {
  // A copy under a name found nowhere else, in a folder that becomes the
  // current directory: the bare name must not find it, the full path must.
  TempFolder folder;
  const std::string name = "murmurel_planted_copy.lib";
  fs::path beside = fs::path(platform::ProgramDirectory()) / MURMUREL_TESTLIB_FILE;
  ASSERT_TRUE(fs::exists(beside)) << beside;
  fs::copy_file(beside, folder.path() / name);

  fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  Library byName = Library::LoadByName(name);
  Library byPath = Library::LoadByPath((folder.path() / name).string());
  fs::current_path(previous);

  EXPECT_FALSE(byName.IsLoaded());
  ASSERT_TRUE(byPath.IsLoaded());
  auto answer = reinterpret_cast<AnswerFunction>(byPath.Resolve("murmurel_testlib_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST(Library, ProgramDirectoryEndsWithASeparatorAndHoldsTheProgram) {
  std::string folder = platform::ProgramDirectory();
  ASSERT_FALSE(folder.empty());
  char last = folder.back();
  EXPECT_TRUE(last == '/' || last == '\\') << folder;
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

}  // namespace

}  // namespace Murmurel::test
