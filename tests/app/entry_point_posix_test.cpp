// The applet's fatal errors where nobody may see a box: a Linux applet
// started without a terminal. Each is also written to stderr, and an
// instance lock that fails for any reason but another copy is one of them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/entry_point.h"
#include "app/support_address.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/instance_lock.h"
#include "platform/private_file_posix.h"
#include "platform/text.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

namespace fs = std::filesystem;

class BoxTexts : public platform::DialogResponder {
 public:
  BoxTexts() { platform::SetDialogResponderForTesting(this); }
  ~BoxTexts() override { platform::SetDialogResponderForTesting(nullptr); }
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    titles.push_back(request.title);
    return platform::MessageAnswer::Ok;
  }
  std::vector<std::u16string> texts;
  std::vector<std::u16string> titles;
};

const std::string kTitle = std::string("Murmurel Error - send screenshot to ") +
                           platform::Utf16ToUtf8(Murmurel::supportAddress);

TEST_F(AppletLoop, AFailureInAPassIsAlsoWrittenToStderr) {
  struct {
    std::function<void()> fail;
    std::string text;
  } const cases[] = {
      // The text is in the ANSI code page; stderr gets UTF-8.
      {[] { throw std::runtime_error("disk on fire \xE9"); }, "disk on fire \xC3\xA9"},
      {[] { throw std::bad_alloc(); }, "Out of memory"},
  };
  for (const auto& c : cases) {
    BoxTexts boxes;
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = 10;
    hooks.beforePass = [&](uint64_t pass) {
      if (pass == 2) c.fail();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(told.find(kTitle + ": " + c.text + "\n"), std::string::npos) << told;
  }
}

// Only a lock another copy holds ends the applet silently. XDG_RUNTIME_DIR
// is a hint: missing, not a folder or open to others, it is passed over
// for the user's own folder (said on stderr) and the applet runs; that own
// folder failing is told, in the box and on stderr, and the applet makes
// nothing.
TEST_F(AppletLoop, ALockThatFailsForAnotherReasonIsAFatalError) {
  TempFolder folder;
  const fs::path base = folder.path() / "base";
  fs::create_directories(base);
  platform::SetPrivateFolderBaseForTesting(base.string());
  const std::string notAFolder = (folder.path() / "file").string();
  std::ofstream(notAFolder) << "x";
  const fs::path shared = folder.path() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const std::optional<std::string> saved = platform::EnvironmentValue("XDG_RUNTIME_DIR");
  for (const std::string& runtime :
       {(folder.path() / "missing").string(), notAFolder, shared.string()}) {
    SCOPED_TRACE(runtime);
    platform::SetEnvironmentValue("XDG_RUNTIME_DIR", runtime);
    BoxTexts boxes;
    Murmurel::appletTestHooks hooks;
    hooks.passLimit = 1;
    const size_t connectionsBefore = manager().connections().size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Murmurel::runApplet("", hooks), 0);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_NE(told.find("XDG_RUNTIME_DIR is not used: "), std::string::npos) << told;
    EXPECT_NE(told.find(runtime), std::string::npos) << told;
    EXPECT_GT(manager().connections().size(), connectionsBefore) << "the applet ran";
    EXPECT_TRUE(fs::is_directory(base / ("murmurel-" + std::to_string(geteuid()))));
  }

  // The user's own folder, made by someone else or opened to others.
  const std::string own = (base / ("murmurel-" + std::to_string(geteuid()))).string();
  fs::permissions(own, fs::perms::all);
  {
    BoxTexts boxes;
    const size_t connectionsBefore = manager().connections().size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Murmurel::runApplet("", {}), 0);
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string text = platform::Utf16ToUtf8(boxes.texts[0]);
    EXPECT_NE(text.find(own), std::string::npos) << text;
    EXPECT_EQ(platform::Utf16ToUtf8(boxes.titles[0]), kTitle);
    EXPECT_NE(told.find(text), std::string::npos) << told;
    EXPECT_EQ(manager().connections().size(), connectionsBefore);
  }
  platform::SetPrivateFolderBaseForTesting("");
  platform::SetEnvironmentValue("XDG_RUNTIME_DIR", saved);

  // Another copy: no box, nothing written.
  platform::InstanceLock first = platform::InstanceLock::Acquire(Murmurel::kInstanceLockName);
  ASSERT_TRUE(first.IsHeld());
  BoxTexts boxes;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Murmurel::runApplet("", {}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace

}  // namespace Murmurel::test
