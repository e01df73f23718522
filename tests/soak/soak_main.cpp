// The soak: the applet's whole loop, pass after pass, against both
// stand-ins, with the clock replaced so that no pass sleeps. TeamSpeak
// churns in the stand-in's seeded random mode (joins, leaves, speakers,
// moves, the client stopping, starting and losing its server, odd data
// and failing calls), with a calm stretch of 1,000 passes in every 20,000;
// the LCD manager gets seeded faults (no device, 1167,
// other codes, connect refused, unplugging and replugging, button noise).
// Checked in every pass:
//   - once a fault is over, every pass sends the page again (the output
//     reopens in the pass after a lost device and reconnects in the pass
//     after a lost connection, so two passes is what the rules allow);
//   - the page goes out with the priority the alert and hide rules give,
//     worked out here from the display record on their own;
// and over the run: memory flat after the first tenth (less than 1 MB more
// at the end: resident memory, or in the sanitizer build the heap the
// program holds), and, in the sanitizer build, no report at all.
//
//   murmurel_soak [PASSES [SEED]]   (defaults: 1000000 passes, seed 1)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/entry_point.h"
#include "app/main_loop.h"
#include "app/page_layout.h"
#include "lcdclient/page_priority.h"
#include "lcdui/CEzLcd.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "settings/settings.h"
#include "sim/lcdmanager/control.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/display_info.h"
#include "teamspeak/ts_link.h"
#include "tests/support/applet_parts.h"
#include "tests/support/manual_clock.h"
#include "tests/support/reserved_port.h"
#include "tests/support/temp_folder.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

// A small quarantine in the sanitizer build, so that freed memory held
// back for use-after-free checks does not read as growth.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }
// Only the sanitizer build has it: the bytes the program holds on its heap.
// There resident memory also counts the sanitizer's shadow and its record
// of every allocation's stack, which grow by design, so the memory check
// looks at this instead; the plain build checks resident memory.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using Murmurel::sim::lcdManagerControl;

bool sanitizerHeap() { return &__sanitizer_get_current_allocated_bytes != nullptr; }

long heapKilobytes() { return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024); }

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kilobytes = 0;
      status >> kilobytes;
      return kilobytes;
    }
  }
  return -1;
}

int failures = 0;
void fail(uint64_t pass, const std::string& what) {
  if (++failures <= 20) {
    std::fprintf(stderr, "pass %llu: %s\n", static_cast<unsigned long long>(pass), what.c_str());
  }
}

// The alert and hide rules, worked out from the display record of each
// pass that found the LCD open.
class PriorityRules {
 public:
  void pass(const Murmurel::tsDisplayInfo& info, bool hideWhenTSClosed) {
    std::u16string events = info.connected ? info.eventsLine : std::u16string();
    if (events.size() > Murmurel::kLineLimit) events.resize(Murmurel::kLineLimit);
    if (!info.connected) remembered_.clear();
    if (remembered_ != events) {
      counter_ = 0;
      remembered_ = events;
    }
    const uint32_t interval = info.connected ? 50 : 1000;
    bool alert = false;
    if (!remembered_.empty() && counter_ < static_cast<int32_t>(3000 / interval)) {
      ++counter_;
      alert = true;
    }
    const bool hide =
        !info.connected && hideWhenTSClosed && info.connectionText == u"TS Not Running";
    priority = alert ? Murmurel::kPriorityAlert : hide ? 0u : 128u;
  }
  uint32_t priority = 128;

 private:
  std::u16string remembered_;
  int32_t counter_ = 0;
};

struct Tally {
  uint64_t unplugs = 0, noDevice = 0, deviceGone = 0, otherCodes = 0, connectRefused = 0;
  uint64_t buttonNoise = 0, buttonErrors = 0;
  uint64_t framesSent = 0, passesOpen = 0, notRunning = 0, disconnected = 0, connected = 0;
  uint64_t alerted = 0, hidden = 0, settingFlips = 0, calmStretches = 0;
  uint64_t longestRecovery = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const uint64_t passes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1;
  // Memory is measured from this pass on (default: a tenth of the run). The
  // lists and rosters take about 2,000 passes to reach their steady size,
  // so a short run (the ThreadSanitizer one) names a later start.
  const uint64_t warmUp = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : passes / 10;
  if (passes < 10) return 2;

  Murmurel::test::TempFolder folder;
  platform::SetEnvironmentValue("MURMUREL_HKCU_FILE",
                                (folder.path() / "current_user.reg").string());
  platform::SetEnvironmentValue("MURMUREL_HKLM_FILE",
                                (folder.path() / "local_machine.reg").string());
  // The voice clients the automatic choice also asks, on ports of ours.
  Murmurel::test::ReservedVoicePorts voicePorts;
  if (!lcdManagerControl::registerStandIn()) return 3;
  lcdManagerControl manager;
  Murmurel::sim::control teamspeak;
  if (!manager.isLoaded() || !teamspeak.loaded()) return 3;
  teamspeak.startRandom(seed);

  Murmurel::test::ManualClock clock{1000};
  std::mt19937 random(seed);
  auto chance = [&](int perMille) { return static_cast<int>(random() % 1000) < perMille; };
  auto below = [&](uint32_t bound) { return static_cast<uint32_t>(random() % bound); };

  Tally counts;
  long memoryAfterWarmUp = 0;
  long residentAfterWarmUp = 0;
  {
    // As the entry point builds the applet.
    Murmurel::test::AppletParts parts;
    if (!parts.link->bound) return 3;
    CEzLcd* lcd = parts.lcd.get();
    Murmurel::tsLink* link = parts.link.get();
    const Murmurel::tsDisplayInfo& info = parts.info;
    Murmurel::mainLoop& loop = *parts.loop;

    PriorityRules rules;
    uint64_t lastSequence = 0;
    uint64_t faultUntil = 2;  // the first pass connects
    uint64_t replugAt = 0;
    uint64_t lastFrame = 0;
    for (uint64_t pass = 0; pass < passes; ++pass) {
      if (pass == warmUp) {
        residentAfterWarmUp = residentKilobytes();
        memoryAfterWarmUp = sanitizerHeap() ? heapKilobytes() : residentAfterWarmUp;
      }
      if (pass % 100000 == 0 && pass > 0) {
        std::fprintf(stderr, "%llu passes\n", static_cast<unsigned long long>(pass));
      }

      // Faults start only while the page flows, so each takes effect now.
      if (replugAt != 0 && pass == replugAt) {
        manager.setDevicePresent(true);
        faultUntil = pass + 2;
        replugAt = 0;
      } else if (pass > faultUntil) {
        if (chance(2)) {
          manager.setDevicePresent(false);
          replugAt = pass + 1 + below(20);
          faultUntil = replugAt + 2;
          ++counts.unplugs;
        } else if (chance(2)) {
          manager.failNext(sim::lcdsimOpUpdateBitmap, 1167);  // close, then find none a while
          const uint32_t enumerates = 1 + below(10);
          manager.noDeviceForEnumerates(enumerates);
          faultUntil = pass + enumerates + 2;
          ++counts.noDevice;
        } else if (chance(3)) {
          manager.failNext(chance(500) ? sim::lcdsimOpUpdateBitmap : sim::lcdsimOpReadSoftButtons,
                           1167);
          faultUntil = pass + 2;
          ++counts.deviceGone;
        } else if (chance(2)) {
          const uint32_t codes[] = {1722, 6, 31, 5, 1062, 0x80004005u};
          const uint32_t operations[] = {sim::lcdsimOpUpdateBitmap, sim::lcdsimOpReadSoftButtons};
          manager.failNext(operations[below(2)], codes[below(6)]);
          faultUntil = pass + 2;
          ++counts.otherCodes;
        } else if (chance(2)) {
          // The connection drops and the manager refuses it a few times.
          const int32_t refusals = 1 + static_cast<int32_t>(below(5));
          manager.failNext(sim::lcdsimOpUpdateBitmap, 1722);
          manager.failNext(sim::lcdsimOpConnect, 1722, refusals);
          faultUntil = pass + static_cast<uint64_t>(refusals) + 2;
          ++counts.connectRefused;
        }
      }
      if (chance(15)) {
        // Noise on the soft buttons, now and then with a failing read.
        const bool broken = chance(80);
        manager.queueButtonRead(below(16) | (chance(100) ? 0x100u : 0u), broken ? 1167u : 0u);
        if (broken) faultUntil = std::max(faultUntil, pass + 2);
        ++counts.buttonNoise;
        counts.buttonErrors += broken ? 1 : 0;
      }
      // Now and then a calm stretch, so that alert windows run to their end
      // and events age out.
      if (pass % 20000 == 10000) {
        teamspeak.stopRandom();
        ++counts.calmStretches;
      } else if (pass % 20000 == 11000) {
        teamspeak.startRandom(seed + static_cast<uint32_t>(pass));
      }
      if (chance(50)) {
        // The random mode's speakers without a player (1000 to 1019) would
        // otherwise keep nearly every poll failing: they stop now and then.
        for (int32_t ghost = 1000; ghost < 1020; ++ghost) teamspeak.setSpeaking(ghost, false);
      }
      if (chance(1)) {
        // As the configure callback would change them.
        link->settings.hideWhenTSClosed = !link->settings.hideWhenTSClosed;
        link->settings.trackServerUsers = chance(500);
        link->settings.showUserPerms = chance(500);
        link->settings.showAgedSpeakers = chance(500);
        ++counts.settingFlips;
      }

      const bool openBefore = lcd->IsDeviceOpen();
      loop.runPass();
      if (openBefore) {
        ++counts.passesOpen;
        rules.pass(info, link->settings.hideWhenTSClosed);
        if (loop.lastPriority() != rules.priority)
          fail(pass, "the page's priority breaks the rules");
        if (info.connected) {
          ++counts.connected;
        } else if (info.connectionText == u"TS Not Running") {
          ++counts.notRunning;
        } else {
          ++counts.disconnected;
        }
        counts.alerted += rules.priority == Murmurel::kPriorityAlert ? 1 : 0;
        counts.hidden += rules.priority == 0 ? 1 : 0;
      }

      // This pass's calls: the last few of the manager's log.
      int frames = 0;
      std::vector<sim::lcdsimCallInfo> recent = manager.recentCalls(32);
      if (!recent.empty() && recent.front().sequence > lastSequence + 1 && lastSequence != 0) {
        fail(pass, "more calls in one pass than the soak looks at");
      }
      for (const sim::lcdsimCallInfo& call : recent) {
        if (call.sequence <= lastSequence) continue;
        lastSequence = call.sequence;
        if (call.operation != sim::lcdsimOpUpdateBitmap || call.result != 0) continue;
        ++frames;
        if (call.detail != rules.priority) fail(pass, "a frame went out with another priority");
      }
      counts.framesSent += static_cast<uint64_t>(frames);
      if (frames > 1) fail(pass, "more than one frame in a pass");
      if (frames == 1) {
        if (pass > lastFrame + 1 && lastFrame != 0) {
          counts.longestRecovery = std::max(counts.longestRecovery, pass - lastFrame - 1);
        }
        lastFrame = pass;
      } else if (pass > faultUntil) {
        fail(pass, "no frame although every fault is over");
      }
    }
  }
  const long residentAtEnd = residentKilobytes();
  const long memoryAtEnd = sanitizerHeap() ? heapKilobytes() : residentAtEnd;

  std::printf("soak: %llu passes (seed %u), %llu with the LCD open, %llu frames sent\n",
              static_cast<unsigned long long>(passes), seed,
              static_cast<unsigned long long>(counts.passesOpen),
              static_cast<unsigned long long>(counts.framesSent));
  std::printf(
      "LCD faults: %llu unplugged, %llu no device, %llu device gone (1167), %llu other codes, "
      "%llu connects refused, %llu button noise (%llu failing reads); longest gap %llu passes\n",
      static_cast<unsigned long long>(counts.unplugs),
      static_cast<unsigned long long>(counts.noDevice),
      static_cast<unsigned long long>(counts.deviceGone),
      static_cast<unsigned long long>(counts.otherCodes),
      static_cast<unsigned long long>(counts.connectRefused),
      static_cast<unsigned long long>(counts.buttonNoise),
      static_cast<unsigned long long>(counts.buttonErrors),
      static_cast<unsigned long long>(counts.longestRecovery));
  std::printf(
      "TeamSpeak: %llu passes connected, %llu not running, %llu other failures; "
      "%llu alert passes, %llu hidden; %llu setting changes, %llu calm stretches; "
      "%d stand-in polls\n",
      static_cast<unsigned long long>(counts.connected),
      static_cast<unsigned long long>(counts.notRunning),
      static_cast<unsigned long long>(counts.disconnected),
      static_cast<unsigned long long>(counts.alerted),
      static_cast<unsigned long long>(counts.hidden),
      static_cast<unsigned long long>(counts.settingFlips),
      static_cast<unsigned long long>(counts.calmStretches), teamspeak.pollCount());
  std::printf("memory: %ld kB resident after %llu passes, %ld kB at the end: %+ld kB\n",
              residentAfterWarmUp, static_cast<unsigned long long>(warmUp), residentAtEnd,
              residentAtEnd - residentAfterWarmUp);
  if (sanitizerHeap()) {
    std::printf(
        "heap held (sanitizer build, the one checked): %ld kB after %llu passes, "
        "%ld kB at the end: %+ld kB\n",
        memoryAfterWarmUp, static_cast<unsigned long long>(warmUp), memoryAtEnd,
        memoryAtEnd - memoryAfterWarmUp);
  }
  if (memoryAfterWarmUp < 0 || memoryAtEnd - memoryAfterWarmUp >= 1024) {
    fail(passes, "memory grew by 1 MB or more");
  }
  std::printf("%s: %d failed checks\n", failures == 0 ? "passed" : "FAILED", failures);
  return failures == 0 ? 0 : 1;
}
