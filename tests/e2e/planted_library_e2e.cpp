// No library planted in the current folder is loaded: the applet is started
// from a folder that holds a different TSRemote.dll (libTSRemote.so.0.4 on
// Linux), which announces itself with a file there when loaded. With the real one beside the
// program, the applet shows the stand-in's page; with none beside it, the
// page for a missing library. Neither time does the planted one load.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/support_address.h"
#include "platform/library.h"
#include "platform/process.h"
#include "teamspeak/remote.h"
#include "tests/e2e/applet_run.h"
#include "tests/e2e/expected_page.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 60000;

class PlantedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    planted = folder.path() / "current";
    fs::create_directories(planted);
    fs::copy_file(platform::ProgramDirectory() + "planted/" + Murmurel::remoteLibraryName(),
                  planted / Murmurel::remoteLibraryName());
    marker = planted / "planted-library-loaded.txt";
  }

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
};

TEST_F(PlantedLibrary, AnnouncesItselfWhenLoaded) {
  const fs::path before = fs::current_path();
  fs::current_path(planted);
  platform::Library library =
      platform::Library::LoadByPath((planted / Murmurel::remoteLibraryName()).string());
  fs::current_path(before);
  ASSERT_TRUE(library.IsLoaded());
  EXPECT_TRUE(fs::exists(marker)) << "so its absence below means it was not loaded";
}

TEST_F(PlantedLibrary, NotLoadedWhenTheRealOneIsBesideTheProgram) {
  appletRun run(runSetup{"server \"Real Server\"\n", "", {}});
  platform::ChildProcess applet = startFromPlantedFolder(appletProgram());
  ASSERT_TRUE(applet.IsValid());
  std::vector<Murmurel::sim::textFrame> frames = run.waitForFrames(4, kWaitMs);
  applet.Kill();
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(pixelsOf(frames.back()),
            drawPage(pageContent{{u"Real Server", u"Lobby (1)", u"", u""}, true, false}));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(PlantedLibrary, NotLoadedWhenNoneIsBesideTheProgram) {
  // A copy of the program in a folder of its own, without the library.
  const fs::path programFolder = folder.path() / "program";
  fs::create_directories(programFolder);
  const fs::path program = programFolder / fs::path(appletProgram()).filename();
  fs::copy_file(appletProgram(), program);
  appletRun run(runSetup{"", "", {}});
  platform::ChildProcess applet = startFromPlantedFolder(program.string());
  ASSERT_TRUE(applet.IsValid());
  std::vector<Murmurel::sim::textFrame> frames = run.waitForFrames(3, kWaitMs);
  applet.Kill();
  ASSERT_GE(frames.size(), 3u);
  std::u16string email = u"Please email ";
  email += Murmurel::supportAddress;
  EXPECT_EQ(pixelsOf(frames.back()),
            drawPage(pageContent{
                {u"Murmurel 1.09 - TSremote.dll error", u"", u"", email}, false, false}));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace

}  // namespace Murmurel::test
