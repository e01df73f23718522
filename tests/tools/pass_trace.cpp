// Runs the applet's loop over both stand-ins in a seeded scenario and writes
// what it did, pass by pass, as text: every frame (a hash of its pixels),
// its priority, the four line texts, and every call the applet made of
// TeamSpeak's library and of the LCD manager, with their results. Two
// builds of the applet that behave the same write the same file, so
// scripts/ab-compare.sh runs this against an older commit and compares.
// It uses only interfaces that older commits have too.
//
//   murmurel_pass_trace SCENARIO PASSES SEED
//     soak    the soak's churn (random mode, calm stretches) with LCD
//             faults, button noise and settings changes
//     demo    the demo scenario, with soft-button presses now and then
//     random  the random mode alone, every setting on
//     crowd   hundreds of joins and leaves in most polls
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
// The settings moved out of app/ later; either tree builds this file.
#if __has_include("settings/settings.h")
#include "settings/settings.h"
#else
#include "app/settings.h"
#endif
#include "lcdui/CEzLcd.h"
#include "platform/environment.h"
#include "platform/library.h"
#include "platform/text.h"
#include "sim/lcdmanager/control.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/poll.h"
#include "tests/support/applet_parts.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_folder.h"

// Older commits spell the namespaces otherwise (tsSim, platform and
// murmurel_test at the top, the LCD manager's control records global);
// opening every spelling lets this one source build against either, so
// names below stand unqualified.
namespace Murmurel {
namespace sim {}
namespace platform {}
namespace test {}
}  // namespace Murmurel
namespace tsSim {}
namespace platform {}
namespace murmurel_test {}
using namespace Murmurel;
using namespace Murmurel::sim;
using namespace Murmurel::platform;
using namespace Murmurel::test;
using namespace tsSim;
using namespace ::platform;
using namespace murmurel_test;

namespace {

// FNV-1a over the frame's pixels, 64 bits.
uint64_t pixelHash(const uint8_t* pixels, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= pixels[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// The text with every line break and backslash escaped, so one line holds it.
std::string oneLine(const std::u16string& text) {
  std::string out;
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Faults of the LCD manager, as the soak plans them: each starts only while
// the page flows.
class LcdFaults {
 public:
  explicit LcdFaults(uint32_t seed) : random_(seed) {}

  void beforePass(uint64_t pass, lcdManagerControl& manager) {
    if (replugAt_ != 0 && pass == replugAt_) {
      manager.setDevicePresent(true);
      faultUntil_ = pass + 2;
      replugAt_ = 0;
    } else if (pass > faultUntil_) {
      if (chance(2)) {
        manager.setDevicePresent(false);
        replugAt_ = pass + 1 + below(20);
        faultUntil_ = replugAt_ + 2;
      } else if (chance(2)) {
        manager.failNext(lcdsimOpUpdateBitmap, 1167);
        const uint32_t enumerates = 1 + below(10);
        manager.noDeviceForEnumerates(enumerates);
        faultUntil_ = pass + enumerates + 2;
      } else if (chance(3)) {
        manager.failNext(chance(500) ? lcdsimOpUpdateBitmap : lcdsimOpReadSoftButtons, 1167);
        faultUntil_ = pass + 2;
      } else if (chance(2)) {
        const uint32_t codes[] = {1722, 6, 31, 5, 1062, 0x80004005u};
        const uint32_t operations[] = {lcdsimOpUpdateBitmap, lcdsimOpReadSoftButtons};
        manager.failNext(operations[below(2)], codes[below(6)]);
        faultUntil_ = pass + 2;
      } else if (chance(2)) {
        const int32_t refusals = 1 + static_cast<int32_t>(below(5));
        manager.failNext(lcdsimOpUpdateBitmap, 1722);
        manager.failNext(lcdsimOpConnect, 1722, refusals);
        faultUntil_ = pass + static_cast<uint64_t>(refusals) + 2;
      }
    }
  }

  bool chance(int perMille) { return static_cast<int>(random_() % 1000) < perMille; }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(random_() % bound); }

 private:
  std::mt19937 random_;
  uint64_t faultUntil_ = 2;
  uint64_t replugAt_ = 0;
};

// A crowd that comes and goes: up to 255 joins and leaves per poll, names
// mostly of one character and some of any length, the user's channel
// getting a share.
class Crowd {
 public:
  explicit Crowd(uint32_t seed) : random_(seed) {}

  void beforePass(uint64_t pass, const control& sim) {
    if (pass % 400 >= 300) return;  // calm, so events age out
    const uint32_t leaves = static_cast<uint32_t>(random_() % 256);
    for (uint32_t i = 0; i < leaves && !present_.empty(); ++i) {
      auto it = present_.begin();
      std::advance(it, static_cast<long>(random_() % present_.size()));
      sim.removePlayer(*it);
      present_.erase(it);
    }
    const uint32_t joins = static_cast<uint32_t>(random_() % 256);
    for (uint32_t i = 0; i < joins && present_.size() < 250; ++i) {
      const int32_t id = next_++;
      // Mostly one character: the shortest names put the most entries into
      // the 255 characters shown.
      std::string name(random_() % 12 == 0 ? random_() % 31 : 1, 'x');
      for (char& c : name) c = static_cast<char>('A' + random_() % 58);
      sim.addPlayer(id, name, random_() % 3 == 0 ? 1 : 2);
      // A few with privileges, whose suffix lengthens the name.
      const auto server = static_cast<int32_t>(random_() % 8 == 0 ? random_() % 32 : 0);
      sim.setPrivileges(id, static_cast<int32_t>(random_() % 32), server);
      present_.insert(id);
    }
  }

 private:
  std::mt19937 random_;
  std::set<int32_t> present_;
  int32_t next_ = 2;
};

// The stand-in's recordings through its exported functions, one record at
// a time (the control class copies them all).
class RawRecordings {
 public:
  RawRecordings() : library_(Library::LoadByPath(lcdManagerControl::standInPath())) {
    frameCount = reinterpret_cast<uint32_t (*)()>(library_.Resolve("lcdsimFrameCount"));
    getFrame = reinterpret_cast<int32_t (*)(uint32_t, lcdsimFrameInfo*)>(
        library_.Resolve("lcdsimGetFrame"));
    callCount = reinterpret_cast<uint32_t (*)()>(library_.Resolve("lcdsimCallCount"));
    getCall =
        reinterpret_cast<int32_t (*)(uint32_t, lcdsimCallInfo*)>(library_.Resolve("lcdsimGetCall"));
  }
  bool loaded() const { return frameCount && getFrame && callCount && getCall; }

  uint32_t (*frameCount)() = nullptr;
  int32_t (*getFrame)(uint32_t, lcdsimFrameInfo*) = nullptr;
  uint32_t (*callCount)() = nullptr;
  int32_t (*getCall)(uint32_t, lcdsimCallInfo*) = nullptr;

 private:
  Library library_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: murmurel_pass_trace soak|demo|random|crowd PASSES SEED\n");
    return 2;
  }
  const std::string scenario = argv[1];
  const uint64_t passes = std::strtoull(argv[2], nullptr, 10);
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (scenario != "soak" && scenario != "demo" && scenario != "random" && scenario != "crowd") {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }

  TempFolder folder;
  SetEnvironmentValue("MURMUREL_HKCU_FILE", (folder.path() / "current_user.reg").string());
  SetEnvironmentValue("MURMUREL_HKLM_FILE", (folder.path() / "local_machine.reg").string());
  SetEnvironmentValue("MURMUREL_LCD_VIEW", std::nullopt);
  SetEnvironmentValue("MURMUREL_LCD_RECORD", std::nullopt);
  if (!lcdManagerControl::registerStandIn()) return 3;
  lcdManagerControl manager;
  control teamspeak;
  if (!manager.isLoaded() || !teamspeak.loaded()) return 3;
  teamspeak.reset();
  manager.reset();
  if (scenario == "demo") {
    const std::string error = teamspeak.loadScenario(ProgramDirectory() + "scenarios/demo.txt");
    if (!error.empty()) {
      std::fprintf(stderr, "demo scenario: %s\n", error.c_str());
      return 3;
    }
  } else if (scenario == "soak" || scenario == "random") {
    teamspeak.startRandom(seed);
  }

  ManualClock clock{1000};
  LcdFaults faults(seed);
  Crowd people(seed);
  std::mt19937 random(seed ^ 0x5eedu);
  auto chance = [&](int perMille) { return static_cast<int>(random() % 1000) < perMille; };

  // TeamSpeak 2's library alone: the automatic choice would also ask the
  // default ports, which may be the user's own TeamSpeak's.
  AppletParts parts(Murmurel::startTsLink(Murmurel::voiceClientChoice::ts2));
  if (!parts.link->bound) return 3;
  tsLink& link = *parts.link;
  if (scenario != "soak") {
    link.settings.trackServerUsers = true;
    link.settings.showUserPerms = scenario != "demo";
    link.settings.showAgedSpeakers = true;
  }

  RawRecordings raw;
  if (!raw.loaded()) return 3;
  auto frame = std::make_unique<lcdsimFrameInfo>();
  uint64_t framesSeen = manager.frameTotal();
  uint64_t lastSequence = 0;
  teamspeak.clearCallLog();
  for (uint64_t pass = 0; pass < passes; ++pass) {
    if (scenario == "soak") {
      faults.beforePass(pass, manager);
      if (pass % 20000 == 10000) {
        teamspeak.stopRandom();
      } else if (pass % 20000 == 11000) {
        teamspeak.startRandom(seed + static_cast<uint32_t>(pass));
      }
      if (chance(50)) {
        for (int32_t ghost = 1000; ghost < 1020; ++ghost) teamspeak.setSpeaking(ghost, false);
      }
      if (chance(1)) {
        link.settings.hideWhenTSClosed = !link.settings.hideWhenTSClosed;
        link.settings.trackServerUsers = chance(500);
        link.settings.showUserPerms = chance(500);
        link.settings.showAgedSpeakers = chance(500);
      }
    } else if (scenario == "crowd") {
      people.beforePass(pass, teamspeak);
    }
    if (scenario != "crowd" && chance(15)) {
      manager.queueButtonRead(static_cast<uint32_t>(random() % 16), chance(80) ? 1167u : 0u);
    }

    parts.loop->runPass();

    std::printf("pass %llu priority %u alert %d\n", static_cast<unsigned long long>(pass),
                parts.loop->lastPriority(), parts.loop->alertCounter());
    for (size_t line = 0; line < 4; ++line) {
      std::printf("  line %zu %s\n", line, oneLine(parts.loop->lineText(line)).c_str());
    }
    // The newest frames and calls, read one by one from the stand-in.
    const uint64_t total = manager.frameTotal();
    const uint32_t held = raw.frameCount();
    for (uint64_t fresh = total - framesSeen; fresh > 0 && fresh <= held; --fresh) {
      if (raw.getFrame(held - static_cast<uint32_t>(fresh), frame.get()) != 0) break;
      std::printf("  frame priority %u pixels %016llx\n", frame->priority,
                  static_cast<unsigned long long>(pixelHash(frame->pixels, sizeof frame->pixels)));
    }
    framesSeen = total;
    const uint32_t callsHeld = raw.callCount();
    uint32_t first = callsHeld;
    lcdsimCallInfo call{};
    while (first > 0 && raw.getCall(first - 1, &call) == 0 && call.sequence > lastSequence) --first;
    for (uint32_t i = first; i < callsHeld; ++i) {
      if (raw.getCall(i, &call) != 0) break;
      std::printf("  lcd %u result %u handle %d detail %u\n", call.operation, call.result,
                  call.handle, call.detail);
      lastSequence = call.sequence;
    }
    std::string tsCalls = teamspeak.callLog();
    for (size_t at = 0; at < tsCalls.size();) {
      size_t end = tsCalls.find('\n', at);
      if (end == std::string::npos) end = tsCalls.size();
      std::printf("  ts %s\n", tsCalls.substr(at, end - at).c_str());
      at = end + 1;
    }
    teamspeak.clearCallLog();
  }
  return 0;
}
