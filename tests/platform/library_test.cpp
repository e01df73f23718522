/*
 * Loads a small test library by bare name and by full path, calls into it, and checks what is
 * refused and which reason is kept. The usual path is load, IsLoaded, Resolve, a cast to the
 * function's real type, the call, and then Free. Bare names and full paths have separate entry
 * points, and each refuses the other's kind of input. Two tests change the current directory, and
 * one of them also the loader's search mode; both put these back before they check what was
 * loaded, since a failed ASSERT leaves the test at once.
 */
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
  // Resolve gives an untyped address, so nothing checks these casts: each alias must match the
  // exported function's signature.
  auto answer = reinterpret_cast<AnswerFunction>(library.Resolve("murmurel_testlib_answer"));
  auto twice = reinterpret_cast<TwiceFunction>(library.Resolve("murmurel_testlib_twice"));
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(twice(21), 42);
  EXPECT_EQ(library.Resolve("murmurel_testlib_missing"), nullptr);
  // Free reports whether it released something, so the second call returns false. The function
  // pointers above must not be called after this point, as their code may be unmapped.
  EXPECT_TRUE(library.Free());
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_FALSE(library.Free());
  EXPECT_EQ(library.Resolve("murmurel_testlib_answer"), nullptr);
}

// A module's span holds its code and starts at its load address; the
// program's and a loaded library's do not overlap; no module holds null.
TEST(Library, ModuleSpanHoldsTheModulesCodeAndNoOther) {
  Library library = Library::LoadByName(MURMUREL_TESTLIB_FILE);
  ASSERT_TRUE(library.IsLoaded());
  const void* inLibrary = library.Resolve("murmurel_testlib_answer");
  ASSERT_NE(inLibrary, nullptr);
  // A function linked into the test program serves as an address known to lie in the program's
  // module.
  const void* inProgram = reinterpret_cast<const void*>(&platform::ModuleSpanOf);
  const platform::moduleSpan librarySpan = platform::ModuleSpanOf(inLibrary);
  const platform::moduleSpan programSpan = platform::ModuleSpanOf(inProgram);
  EXPECT_EQ(librarySpan.begin, platform::ModuleBaseOf(inLibrary));
  EXPECT_EQ(programSpan.begin, platform::ModuleBaseOf(inProgram));
  EXPECT_TRUE(librarySpan.holds(inLibrary));
  EXPECT_TRUE(programSpan.holds(inProgram));
  EXPECT_FALSE(librarySpan.holds(inProgram));
  EXPECT_FALSE(programSpan.holds(inLibrary));
  // The span is half-open: its end is the first address past the module and does not belong to it.
  EXPECT_FALSE(librarySpan.holds(librarySpan.end));
  EXPECT_EQ(platform::ModuleSpanOf(nullptr).begin, nullptr);
  EXPECT_FALSE(platform::ModuleSpanOf(nullptr).holds(inProgram));
  // The library is freed only now because the lookups above need it to be still mapped.
  EXPECT_TRUE(library.Free());
}

TEST(Library, RefusedAndMissingLibrariesKeepWhy) {
  // A name with a folder in it is a relative path, not a bare name; a path
  // without its root would be found against the current directory.
  const std::string relative = std::string("bin/") + MURMUREL_TESTLIB_FILE;
  // Pairs each refused load with a piece of the reason it must give. The array elements are built
  // in place from the load calls, so no Library is copied.
  struct Refusal {
    Library library;
    const char* why;
  } refusals[] = {
      {Library::LoadByName(""), "not a bare file name"},
      {Library::LoadByName(relative), "not a bare file name"},
      {Library::LoadByPath(""), "not a full path"},
      {Library::LoadByPath(relative), "not a full path"},
      {Library::LoadByPath(MURMUREL_TESTLIB_FILE), "not a full path"},
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(r.library.IsLoaded()) << r.why;
    // Only part of the text is compared, which leaves the message free to say more, such as the
    // name that was refused.
    EXPECT_NE(r.library.LoadError().text.find(r.why), std::string::npos)
        << r.library.LoadError().text;
  }

  // The system's own reason: Windows' code and text, dlerror's text on Linux.
  Library missing = Library::LoadByName("murmurel_no_such_library.dll");
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_FALSE(missing.LoadError().text.empty());
  // ProgramDirectory ends with a separator, so appending the name gives a full path. It passes the
  // path check, and the failure comes from the system's loader.
  const std::string missingPath = platform::ProgramDirectory() + "murmurel_no_such_library.dll";
  Library missingByPath = Library::LoadByPath(missingPath);
  EXPECT_FALSE(missingByPath.IsLoaded());
  EXPECT_FALSE(missingByPath.LoadError().text.empty());
#ifdef _WIN32
  EXPECT_EQ(missing.LoadError().code, 126u);  // ERROR_MOD_NOT_FOUND
  EXPECT_EQ(missingByPath.LoadError().code, 126u);
#else
  EXPECT_NE(missingByPath.LoadError().text.find("murmurel_no_such_library"), std::string::npos)
      << missingByPath.LoadError().text;
#endif

  Library loaded = Library::LoadByName(MURMUREL_TESTLIB_FILE);
  ASSERT_TRUE(loaded.IsLoaded());
  // A successful load leaves no reason behind, so a non-empty text can be read as a failure.
  EXPECT_TRUE(loaded.LoadError().text.empty());
}

TEST(Library, FullPathsAreTheSystemsOwn) {
#ifdef _WIN32
  const char* full[] = {"C:\\x.dll", "c:/x.dll", "\\\\server\\share\\x.dll"};
  // "C:x.dll" depends on the current directory of drive C and "\\x.dll" on the current drive, so
  // neither is full. Windows needs both a drive and a root, or a server and share.
  const char* relative[] = {"x.dll", "C:x.dll", "\\x.dll", ".\\x.dll", "/x.dll", ""};
#else
  const char* full[] = {"/x.so", "/usr/lib/x.so"};
  // A drive letter means nothing on Linux, where only a leading slash makes a path full.
  const char* relative[] = {"x.so", "./x.so", "lib/x.so", "C:\\x.dll", ""};
#endif
  for (const char* path : full) EXPECT_TRUE(platform::IsFullPath(path)) << path;
  for (const char* path : relative) EXPECT_FALSE(platform::IsFullPath(path)) << path;
}

TEST(Library, MoveHandsTheHandleOver) {
  Library first = Library::LoadByName(MURMUREL_TESTLIB_FILE);
  ASSERT_TRUE(first.IsLoaded());
  Library second = std::move(first);
  // The moved-from object must give up the handle, or two objects would each hold it and could
  // free it twice.
  EXPECT_FALSE(first.IsLoaded());
  EXPECT_NE(second.Resolve("murmurel_testlib_answer"), nullptr);
}

TEST(Library, BareNameIsNeverTakenFromTheCurrentDirectory) {
  // A copy under a name found nowhere else, in a folder that becomes the
  // current directory: the bare name must not find it, the full path must.
  TempFolder folder;
  const std::string name = "murmurel_planted_copy.lib";
  fs::path beside = fs::path(platform::ProgramDirectory()) / MURMUREL_TESTLIB_FILE;
  // Checked before the current directory changes, so leaving the test here has nothing to put
  // back.
  ASSERT_TRUE(fs::exists(beside)) << beside;
  fs::copy_file(beside, folder.path() / name);

  fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  Library byName = Library::LoadByName(name);
  // Loading the same copy by its full path proves that the file is usable, so the bare name fails
  // because of where it was looked for, not because of a bad copy.
  Library byPath = Library::LoadByPath((folder.path() / name).string());
  fs::current_path(previous);

  EXPECT_FALSE(byName.IsLoaded());
  ASSERT_TRUE(byPath.IsLoaded());
  auto answer = reinterpret_cast<AnswerFunction>(byPath.Resolve("murmurel_testlib_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

// Where the loader lacks the safe search flags (Windows before its loader
// update; always on Linux), a bare name is loaded by full path from the
// program's folder or the system's library folders, never from the
// current directory.
TEST(Library, FallbackLoadsByFullPathOnly) {
  // The switch affects the LoadByName calls that follow, so it must be turned off again before the
  // checks or later tests would run in the fallback too.
  platform::PretendSafeSearchUnsupportedForTesting(true);
  TempFolder folder;
  const std::string name = "murmurel_planted_copy.lib";
  fs::copy_file(fs::path(platform::ProgramDirectory()) / MURMUREL_TESTLIB_FILE,
                folder.path() / name);
  fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  Library planted = Library::LoadByName(name);
  // Loaded while the current directory is the temporary folder, so it can only come from the
  // program's own folder. The next load covers the system's folders.
  Library beside = Library::LoadByName(MURMUREL_TESTLIB_FILE);
#ifdef _WIN32
  Library system = Library::LoadByName("version.dll");
#else
  Library system = Library::LoadByName("libc.so.6");
#endif
  Library missing = Library::LoadByName("murmurel_no_such_library.dll");
  fs::current_path(previous);
  platform::PretendSafeSearchUnsupportedForTesting(false);

  EXPECT_FALSE(planted.IsLoaded());
  EXPECT_FALSE(planted.LoadError().text.empty());
  ASSERT_TRUE(beside.IsLoaded()) << beside.LoadError().text;
  auto answer = reinterpret_cast<AnswerFunction>(beside.Resolve("murmurel_testlib_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_TRUE(system.IsLoaded()) << system.LoadError().text;
  EXPECT_FALSE(missing.IsLoaded());
#ifdef _WIN32
  EXPECT_EQ(missing.LoadError().code, 126u);
#endif
  // The fallback's error must name the library asked for, even though it tried several places.
  EXPECT_NE(missing.LoadError().text.find("murmurel_no_such_library.dll"), std::string::npos)
      << missing.LoadError().text;
}

TEST(Library, ProgramDirectoryEndsWithASeparatorAndHoldsTheProgram) {
  std::string folder = platform::ProgramDirectory();
  ASSERT_FALSE(folder.empty());
  char last = folder.back();
  // The closing separator is part of the contract: callers append a file name directly, and
  // without it the folder and the name would run together.
  EXPECT_TRUE(last == '/' || last == '\\') << folder;
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

}  // namespace

}  // namespace Murmurel::test
