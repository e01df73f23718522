// The mirror as a real output of the applet, in the test's process over
// the stand-ins: with a keyboard both show the same frame; without the LCD
// manager the applet still runs its passes and the page reaches the
// browser; a press on the page toggles the mute once, as the keyboard's
// button does; and how the switch and the setting turn it on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/mirror_option.h"
#include "mirror/frame_packing.h"
#include "mirror/mirror_server.h"
#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/tray_icon.h"
#include "settings/settings.h"
#include "tests/support/applet_fixture.h"
#include "tests/support/http_exchange.h"
#include "tests/support/temp_folder.h"

namespace Murmurel::test {

namespace {

// The newest frame the mirror streams, as its packed bits in base64, and
// its priority; empty when none came.
struct StreamedFrame {
  std::string bits;
  std::string priority;
};

StreamedFrame newestStreamedFrame(uint16_t port) {
  platform::Socket stream = platform::Socket::Connect("127.0.0.1", port, 2000);
  sendAll(stream, requestText("GET", "/stream", port));
  std::string received;
  // 860 bytes end in one "=" of padding: the end of a frame event.
  readUntil(stream, "=\"}\n\n", 3000, received);
  StreamedFrame frame;
  size_t bits = received.find("\"bits\":\"");
  size_t priority = received.find("\"priority\":");
  if (bits == std::string::npos || priority == std::string::npos) return frame;
  frame.bits = received.substr(bits + 8, received.find('"', bits + 8) - bits - 8);
  frame.priority = received.substr(priority + 11, received.find(',', priority) - priority - 11);
  return frame;
}

std::string packedBase64(const std::vector<uint8_t>& pixels) {
  LcdScreenBitmap frame;
  std::copy(pixels.begin(), pixels.end(), frame.pixels);
  Murmurel::packedFrame packed = Murmurel::packFrame(frame.pixels);
  return Murmurel::base64Encode(packed.data(), packed.size());
}

// The applet's fixtures under names of their own, so that a filter on
// "Mirror" finds these tests.
using MirrorApplet = AppletLoop;
using MirrorAppletWithoutManager = AppletLoopWithoutManager;

class MirrorAttached {
 public:
  explicit MirrorAttached(CEzLcd& lcd) {
    std::string error;
    started = server.start(error);
    lcd.AttachFrameOutput(&server);
  }
  Murmurel::mirrorServer server{0};
  bool started = false;
};

TEST_F(MirrorApplet, WithAKeyboardBothShowTheSameFrame) {
  auto& applet = start();
  MirrorAttached mirror(*applet.lcd);
  ASSERT_TRUE(mirror.started);
  loop().setMirror(&mirror.server);
  passesUntilShown();
  passes(2);
  std::vector<sim::lcdFrameInfo> frames = manager().frames();
  ASSERT_FALSE(frames.empty());
  const StreamedFrame streamed = newestStreamedFrame(mirror.server.port());
  EXPECT_EQ(streamed.bits, packedBase64(frames.back().pixels));
  EXPECT_EQ(streamed.priority, std::to_string(frames.back().priority));
}

TEST_F(MirrorAppletWithoutManager, TheMirrorAloneRunsTheWholeApplet) {
  auto& applet = start();
  MirrorAttached mirror(*applet.lcd);
  ASSERT_TRUE(mirror.started);
  loop().setMirror(&mirror.server);
  // Open from the first pass, and polling at the connected cadence.
  EXPECT_TRUE(applet.lcd->IsDeviceOpen());
  passes(3);
  EXPECT_GE(sim.pollCount(), 3);
  EXPECT_EQ(loop().interval(), Murmurel::kIntervalConnected);
  EXPECT_TRUE(manager().frames().empty());
  HttpReply state =
      exchangeHttp(mirror.server.port(), requestText("GET", "/state.json", mirror.server.port()));
  EXPECT_NE(state.body.find("\"connected\":true"), std::string::npos) << state.body;
  EXPECT_NE(state.body.find(std::string(loop().lineText(1).begin(), loop().lineText(1).end())),
            std::string::npos)
      << state.body;
  EXPECT_FALSE(newestStreamedFrame(mirror.server.port()).bits.empty());
}

TEST_F(MirrorAppletWithoutManager, WithoutTheMirrorNothingRuns) {
  start();
  passes(3);
  EXPECT_FALSE(parts->lcd->IsDeviceOpen());
  EXPECT_EQ(sim.pollCount(), 0);
  EXPECT_EQ(loop().interval(), Murmurel::kIntervalAtStart);
}

// Without the LCD manager the first pass cannot open the page; a mirror
// started later (the menu's "open", a /Mirror port freed) opens it at the
// next pass, and the manager, registered meanwhile, is never asked again.
TEST_F(MirrorAppletWithoutManager, AMirrorStartedLateShowsTheLivePage) {
  auto& applet = start();
  sim.setServerName("Late Server");
  passes(3);
  ASSERT_FALSE(applet.lcd->IsDeviceOpen());
  ASSERT_TRUE(Murmurel::sim::lcdManagerControl::registerStandIn());
  MirrorAttached mirror(*applet.lcd);
  ASSERT_TRUE(mirror.started);
  loop().setMirror(&mirror.server);
  passes(3);
  EXPECT_TRUE(applet.lcd->IsDeviceOpen());
  EXPECT_GE(sim.pollCount(), 2);
  const uint16_t port = mirror.server.port();
  HttpReply state = exchangeHttp(port, requestText("GET", "/state.json", port));
  EXPECT_EQ(state.body.find("\"pass\":0,"), std::string::npos) << state.body;
  EXPECT_NE(state.body.find("\"connected\":true"), std::string::npos) << state.body;
  EXPECT_NE(state.body.find("Late Server"), std::string::npos) << state.body;
  const StreamedFrame streamed = newestStreamedFrame(port);
  EXPECT_FALSE(streamed.bits.empty());
  EXPECT_NE(streamed.priority, "0");
  EXPECT_FALSE(manager().isInitialised());
  EXPECT_TRUE(manager().calls().empty());
  EXPECT_TRUE(manager().frames().empty());
}

TEST_F(MirrorApplet, APressOnThePageTogglesTheMuteOnce) {
  auto& applet = start();
  MirrorAttached mirror(*applet.lcd);
  ASSERT_TRUE(mirror.started);
  passesUntilShown();
  const int32_t before = sim.flagsWriteCount();
  const uint16_t port = mirror.server.port();
  const std::string press =
      requestText("POST", "/press/1", port, "X-Murmurel-Token: " + mirror.server.token() + "\r\n");
  ASSERT_EQ(exchangeHttp(port, press).status, 204);
  passes(6);
  EXPECT_EQ(sim.flagsWriteCount(), before + 1);
  ASSERT_EQ(exchangeHttp(port, press).status, 204);
  passes(6);
  EXPECT_EQ(sim.flagsWriteCount(), before + 2);
}

// The channel's members cost a pass only while somebody reads the feed:
// nobody ever, no members; a read turns them on from the next pass (that
// first read may lag one pass), and 10 s without a reader turns them off.
// The feed then lists them by name, then id, without the permission
// suffix line 2's roster shows, each with its states and the user marked.
TEST_F(MirrorAppletWithoutManager, TheChannelIsGatheredWhileTheFeedIsRead) {
  ASSERT_EQ(sim.loadScenarioText("channel 1 Lobby\n"
                                 "channel 2 Other\n"
                                 "user 1 Me channel 1\n"
                                 "join 7 Bob channel 1 sp 1 flags 0x10\n"
                                 "join 3 Bob channel 1 flags 0x28\n"
                                 "join 4 \"<b>Al\\\"x</b>\" channel 1\n"
                                 "join 5 Zoe channel 2\n"
                                 "speak 3 on\n"),
            "");
  auto& applet = start();
  applet.link->settings.showUserPerms = true;
  MirrorAttached mirror(*applet.lcd);
  ASSERT_TRUE(mirror.started);
  loop().setMirror(&mirror.server);
  const uint16_t port = mirror.server.port();
  passes(3);
  ASSERT_TRUE(applet.link->snapshot.connected);
  EXPECT_FALSE(applet.link->snapshot.membersRead);

  const std::string get = requestText("GET", "/state.json", port);
  HttpReply first = exchangeHttp(port, get);
  EXPECT_NE(first.body.find("\"channel\":[]"), std::string::npos) << first.body;
  passes(1);
  EXPECT_TRUE(applet.link->snapshot.membersRead);
  HttpReply second = exchangeHttp(port, get);
  const std::string channel =
      "\"channel\":["
      "{\"id\":4,\"name\":\"<b>Al\\\"x</b>\",\"self\":false,\"speaking\":false,"
      "\"micMuted\":false,\"speakerMuted\":false,\"away\":false},"
      "{\"id\":3,\"name\":\"Bob\",\"self\":false,\"speaking\":true,"
      "\"micMuted\":false,\"speakerMuted\":true,\"away\":true},"
      "{\"id\":7,\"name\":\"Bob\",\"self\":false,\"speaking\":false,"
      "\"micMuted\":true,\"speakerMuted\":false,\"away\":false},"
      "{\"id\":1,\"name\":\"Me\",\"self\":true,\"speaking\":false,"
      "\"micMuted\":false,\"speakerMuted\":false,\"away\":false}]";
  EXPECT_NE(second.body.find(channel), std::string::npos) << second.body;
  // The roster behind line 2 still has the suffix the setting asks for.
  bool suffixed = false;
  for (const auto& entry : applet.link->snapshot.channelRoster) {
    suffixed = suffixed || (entry.id == 7 && entry.name != u"Bob");
  }
  EXPECT_TRUE(suffixed);

  // Quiet: the clock past the window, the finished connections closed.
  clock.now += Murmurel::mirrorMailbox::kReaderQuietMs + 1000;
  for (int i = 0; i < 200 && mirror.server.readRecently(clock.now); ++i) {
    mirror.server.wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  passes(1);
  EXPECT_FALSE(applet.link->snapshot.membersRead);
}

struct ChoiceCase {
  std::u16string commandLine;
  uint32_t setting;
  bool on;
  uint16_t port;
  bool problem;
};

TEST(MirrorOption, SwitchAndSetting) {
  const ChoiceCase cases[] = {
      {u"", 0, false, 0, false},
      {u"", 8080, true, 8080, false},
      {u"", 70000, false, 0, false},
      {u"/Mirror", 0, true, Murmurel::kDefaultMirrorPort, false},
      {u"-x /Mirror -y", 8080, true, Murmurel::kDefaultMirrorPort, false},
      {u"/Mirror=5000", 8080, true, 5000, false},
      {u"a /Mirror=65535", 0, true, 65535, false},
      {u"/mirror", 0, false, 0, false},
      {u"/MirrorX", 0, false, 0, false},
      {u"/MirrorOrigins=http://a.test:1", 0, false, 0, false},
      {u"x/Mirror", 0, false, 0, false},
      {u"/Mirror=0", 8080, false, 0, true},
      {u"/Mirror=65536", 0, false, 0, true},
      {u"/Mirror=12ab", 0, false, 0, true},
      {u"/Mirror=", 0, false, 0, true},
  };
  for (const ChoiceCase& c : cases) {
    Murmurel::mirrorChoice choice = Murmurel::chooseMirror(c.commandLine, c.setting);
    const std::string name(c.commandLine.begin(), c.commandLine.end());
    EXPECT_EQ(choice.on, c.on) << name << " " << c.setting;
    EXPECT_EQ(choice.port, c.port) << name << " " << c.setting;
    EXPECT_EQ(!choice.problem.empty(), c.problem) << name << " " << c.setting;
  }
}

TEST(MirrorOriginsChoice, TheSwitchWinsOverTheSetting) {
  struct OriginsCase {
    std::u16string commandLine, setting, chosen;
  };
  const OriginsCase cases[] = {
      {u"", u"http://a.test:1", u"http://a.test:1"},
      {u"/Mirror /MirrorOrigins=http://b.test:2", u"http://a.test:1", u"http://b.test:2"},
      {u"/MirrorOrigins=\"http://b.test:2 http://c.test:3\" /Mirror", u"",
       u"http://b.test:2 http://c.test:3"},
      {u"/MirrorOrigins=", u"http://a.test:1", u""},
      {u"/MirrorOrigins=\"http://b.test:2", u"", u"http://b.test:2"},
      {u"x/MirrorOrigins=http://b.test:2", u"http://a.test:1", u"http://a.test:1"},
      {u"/mirrororigins=http://b.test:2", u"", u""},
  };
  for (const OriginsCase& c : cases) {
    EXPECT_EQ(Murmurel::chooseMirrorOrigins(c.commandLine, c.setting), c.chosen)
        << std::string(c.commandLine.begin(), c.commandLine.end());
  }
}

Murmurel::appletTestHooks passLimit(uint64_t passes) {
  Murmurel::appletTestHooks hooks;
  hooks.passLimit = passes;
  return hooks;
}

class BoxesSeen : public platform::DialogResponder {
 public:
  BoxesSeen() { platform::SetDialogResponderForTesting(this); }
  ~BoxesSeen() override { platform::SetDialogResponderForTesting(nullptr); }
  platform::MessageAnswer Answer(const platform::MessageBoxRequest& request) override {
    boxes.push_back(request);
    return platform::MessageAnswer::Ok;
  }
  std::vector<platform::MessageBoxRequest> boxes;
};

// Said once and never in a box that holds the start: with the icon in the
// notification area it is a notification; without (TrayIcon 0) a box on a
// thread of its own while the passes go on.
TEST_F(MirrorApplet, APortInUseIsSaidOnceAndTheAppletGoesOn) {
  Murmurel::mirrorServer squatter(0);
  std::string error;
  ASSERT_TRUE(squatter.start(error));
  const std::string commandLine = "/Mirror=" + std::to_string(squatter.port());
  for (bool icon : {true, false}) {
    platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser,
                                        std::u16string(Murmurel::kSettingsKeyPath))
        .SetDword(u"TrayIcon", icon ? 1 : 0);
    BoxesSeen boxes;
    std::optional<platform::TrayView> view;
    Murmurel::appletTestHooks hooks = passLimit(6);
    hooks.beforePass = [&](uint64_t pass) {
      if (pass == 5) view = platform::TrayIcon::ViewForTesting();
    };
    const size_t framesBefore = manager().frames().size();
    EXPECT_EQ(Murmurel::runApplet(commandLine, hooks), 0);
    std::vector<std::u16string> told;
    for (const auto& box : boxes.boxes) told.push_back(box.text);
    // Without a desktop (Wine with no display) the icon cannot start:
    // then the box on its own thread tells it, as with TrayIcon 0.
    if (view.has_value()) {
      for (const auto& shown : view->notifications) told.push_back(shown.text);
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    if (!icon) {
      EXPECT_FALSE(view.has_value());
    }
    ASSERT_EQ(told.size(), 1u) << icon;
    EXPECT_NE(told[0].find(u"already in use"), std::u16string::npos);
    EXPECT_NE(told[0].find(u"goes on without it"), std::u16string::npos);
    // The keyboard still got its page.
    EXPECT_GE(manager().frames().size(), framesBefore + 4) << icon;
  }
}

std::thread refuseThread(Murmurel::mirrorServer*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A system that refuses the mirror's thread: the applet runs on without
// it and says so once, in the log and (with no notification-area icon) in
// a box on a thread of its own.
TEST_F(MirrorApplet, AThreadRefusedIsSaidOnceAndTheAppletGoesOn) {
  platform::RegistryKey::CreateOrOpen(platform::Hive::CurrentUser,
                                      std::u16string(Murmurel::kSettingsKeyPath))
      .SetDword(u"TrayIcon", 0);
  uint16_t freePort = 0;
  {
    Murmurel::mirrorServer probe(0);
    std::string error;
    ASSERT_TRUE(probe.start(error)) << error;
    freePort = probe.port();
  }
  TempFolder logs;
  Murmurel::appletTestHooks hooks = passLimit(6);
  hooks.logFolder = logs.path().string();
  BoxesSeen boxes;
  Murmurel::mirrorServer::setThreadStarterForTesting(refuseThread);
  const int code = Murmurel::runApplet("/Mirror=" + std::to_string(freePort), hooks);
  Murmurel::mirrorServer::setThreadStarterForTesting(nullptr);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            u"The browser mirror cannot start: the system refused a thread for it. Murmurel goes "
            u"on without it.");
  std::ifstream log(logs.path() / platform::kLogFileName);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  const std::string line = "browser mirror not started: the system refused a thread for it.";
  const size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
  EXPECT_NE(text.find("Z ended\n"), std::string::npos) << "the applet did not end normally: " << text;
  EXPECT_GE(manager().frames().size(), 4u);  // the keyboard still got its page
}

TEST_F(MirrorApplet, TheSettingIsReadButNeverWritten) {
  EXPECT_EQ(Murmurel::runApplet("", passLimit(2)), 0);
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::CurrentUser, kSettingsKey);
  ASSERT_TRUE(key.IsOpen());
  EXPECT_FALSE(key.Query(u"MirrorPort").has_value());

  struct PortCase {
    platform::RegistryValue value;
    uint32_t port;
  };
  const PortCase cases[] = {
      {{platform::ValueType::Dword, {0x60, 0xEA, 0, 0}}, 60000},
      {{platform::ValueType::Dword, {0, 0, 1, 0}}, 0},           // 65536: off
      {{platform::ValueType::String, {'8', 0, 0, 0}}, 0},        // not a DWORD
      {{platform::ValueType::Dword, {0x50, 0x1F, 0, 0, 0}}, 0},  // five bytes
  };
  for (const PortCase& c : cases) {
    platform::RegistryKey writable = platform::RegistryKey::CreateOrOpen(
        platform::Hive::CurrentUser, std::u16string(Murmurel::kSettingsKeyPath));
    ASSERT_TRUE(writable.Set(u"MirrorPort", c.value));
    Murmurel::appSettings loaded;
    Murmurel::loadSettings(loaded);
    EXPECT_EQ(loaded.mirrorPort, c.port);
    Murmurel::saveSettings(loaded);
    // Saving leaves the user's value as it was.
    EXPECT_EQ(writable.Query(u"MirrorPort")->data, c.value.data);
  }
}

TEST_F(MirrorApplet, InstallModeNeverStartsTheMirror) {
  // With the port taken, any attempt to start would say so in a box, as
  // the test above shows; install mode shows none.
  Murmurel::mirrorServer squatter(0);
  std::string error;
  ASSERT_TRUE(squatter.start(error));
  BoxesSeen boxes;
  const std::string commandLine = "/Install /Mirror=" + std::to_string(squatter.port());
  EXPECT_EQ(Murmurel::runApplet(commandLine, passLimit(2)), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(manager().connections().size(), 1u);
}

}  // namespace

}  // namespace Murmurel::test
