// No library planted in the current folder is loaded: the applet is started
// from a folder that holds a different TSRemote.dll (libTSRemote.so.0.4 on
// Linux), which announces itself with a file there when loaded. With the real one beside the
// program, the applet shows the stand-in's page; with none beside it, the
// page for a missing library. Neither time does the planted one load, also
// when the loader's own search path names the current folder (an empty
// element or "." in LD_LIBRARY_PATH on Linux, "." in PATH on Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/support_address.h"
#include "platform/environment.h"
#include "platform/library.h"
#include "platform/process.h"
#include "teamspeak/clients/ts2/remote.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/expected_page.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 60000;

#ifdef _WIN32
constexpr char kSearchVariable[] = "PATH";
constexpr char kSeparator = ';';
#else
constexpr char kSearchVariable[] = "LD_LIBRARY_PATH";
constexpr char kSeparator = ':';
#endif

// What the loader's search path holds while the applet starts.
enum class searchPath { untouched, emptyElement, currentFolder };

class PlantedLibrary : public ::testing::TestWithParam<searchPath> {
 protected:
  void SetUp() override {
    saved = platform::EnvironmentValue(kSearchVariable);
    const std::string rest = saved.value_or("");
    switch (GetParam()) {
      case searchPath::untouched:
        break;
      case searchPath::emptyElement:
        // As `export LD_LIBRARY_PATH=$LD_LIBRARY_PATH:/opt/lib` leaves it.
        platform::SetEnvironmentValue(kSearchVariable, rest + kSeparator + "/opt/lib");
        break;
      case searchPath::currentFolder:
        platform::SetEnvironmentValue(kSearchVariable, std::string(".") + kSeparator + rest);
        break;
    }
    planted = folder.path() / "current";
    fs::create_directories(planted);
    fs::copy_file(platform::ProgramDirectory() + "planted/" + Murmurel::remoteLibraryName(),
                  planted / Murmurel::remoteLibraryName());
    marker = planted / "planted-library-loaded.txt";
  }

  void TearDown() override { platform::SetEnvironmentValue(kSearchVariable, saved); }

  // Starts `program` with the planted folder as its current folder.
  platform::ChildProcess startFromPlantedFolder(const std::string& program) {
    const fs::path before = fs::current_path();
    fs::current_path(planted);
    platform::ChildProcess child = platform::ChildProcess::Start(program, {});
    fs::current_path(before);
    return child;
  }

  TempFolder folder;
  fs::path planted;
  fs::path marker;
  std::optional<std::string> saved;
};

TEST_P(PlantedLibrary, AnnouncesItselfWhenLoaded) {
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  platform::Library library =
      platform::Library::LoadByPath((planted / Murmurel::remoteLibraryName()).string());
  fs::current_path(before);
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_TRUE(fs::exists(marker)) << "so its absence below means it was not loaded";
}

TEST_P(PlantedLibrary, NotLoadedWhenTheRealOneIsBesideTheProgram) {
  AppletRun run(RunSetup{"server \"Real Server\"\n", "", {}});
  platform::ChildProcess applet = startFromPlantedFolder(appletProgram());
  ASSERT_TRUE(applet.IsValid());
  std::vector<Murmurel::sim::textFrame> frames = run.waitForFrames(4, kWaitMs);
  applet.Kill();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(pixelsOf(frames.back()),
            drawPage(PageContent{{u"Real Server", u"Lobby (1)", u"", u""}, true, false}));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_P(PlantedLibrary, NotLoadedWhenNoneIsBesideTheProgram) {
  // A copy of the program in a folder of its own, without the library.
  const fs::path programFolder = folder.path() / "program";
  fs::create_directories(programFolder);
  const fs::path program = programFolder / fs::path(appletProgram()).filename();
  fs::copy_file(appletProgram(), program);
  AppletRun run(RunSetup{"", "", {}});
  platform::ChildProcess applet = startFromPlantedFolder(program.string());
  ASSERT_TRUE(applet.IsValid());
  std::vector<Murmurel::sim::textFrame> frames = run.waitForFrames(3, kWaitMs);
  applet.Kill();
  ASSERT_GE(frames.size(), 3u);
  std::u16string email = u"Please email ";
  email += Murmurel::supportAddress;
  EXPECT_EQ(
      pixelsOf(frames.back()),
      drawPage(PageContent{
          {std::u16string(Murmurel::kVersionString) + u" - TSremote.dll error", u"", u"", email},
          false,
          false}));
  EXPECT_FALSE(fs::exists(marker));
}

std::string searchPathName(const ::testing::TestParamInfo<searchPath>& param) {
  static const char* const kNames[] = {"Untouched", "EmptyElement", "CurrentFolder"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(SearchPaths, PlantedLibrary,
                         ::testing::Values(searchPath::untouched, searchPath::emptyElement,
                                           searchPath::currentFolder),
                         searchPathName);

}  // namespace

}  // namespace Murmurel::test
