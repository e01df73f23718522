// The LCD manager's answers from the fuzz input: before every frame the
// input plans which operations of the stand-in manager fail with which code,
// what the next button read gives, unplugging and replugging, and what the
// applet does (priority, texts, visibility, a new facade, a second output
// with pages of its own going up and down). The facade and a bare output
// run over many frames against it. Checked at every frame, from the
// outputs and from the manager's own log of calls:
//   - the connection state table: a device is opened, used and closed only
//     on a connection the client holds; nothing is used after it was
//     closed (the handles went back to -1); a disconnect comes only after
//     the device on it was closed; nothing is held when the layer goes;
//   - the client layer is initialised exactly while an output is;
//   - an output initialised while no init fault is planned comes up;
//   - every frame of the facade goes out with the priority last set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lcdui/CEzLcd.h"
#include "lcdui/CLCDOutput.h"
#include "platform/clock.h"
#include "platform/drawing.h"
#include "platform/environment.h"
#include "platform/library.h"
#include "sim/lcdmanager/control.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_folder.h"

// The fuzz entry stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

using Murmurel::sim::lcdManagerControl;

constexpr int kMostFrames = 1000;  // keeps an input's calls within the manager's log
constexpr char16_t kFacadeName[] = u"Murmurel";
const std::u16string kProbeName = u"My App";  // an output initialised without a record

const uint32_t kCodes[] = {259, 1167, 1722, 6, 87, 1, 5, 31, 1062, 1247, 0x80004005u};
const uint32_t kFaultable[] = {
    sim::lcdsimOpConnect,      sim::lcdsimOpEnumerate,       sim::lcdsimOpOpen,
    sim::lcdsimOpUpdateBitmap, sim::lcdsimOpReadSoftButtons, sim::lcdsimOpClose,
    sim::lcdsimOpDisconnect};

// The facade with its page state readable.
class probeFacade : public CEzLcd {
 public:
  using CEzLcd::CEzLcd;
  bool isPageOpen() const { return pageOpen == TRUE; }
  bool isRefreshPending() const { return refreshPending == TRUE; }
};

// A bare output with its handles readable.
class probeOutput : public CLCDOutput {
 public:
  int32_t connectionHandle() const { return connection; }
  int32_t deviceHandle() const { return device; }
};

class input {
 public:
  input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t take() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t take32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(take()) << (8 * i);
    return value;
  }
  uint32_t code() {
    uint8_t pick = take();
    // A fault is a failure: code 0 would be a success that does nothing.
    if (pick >= 250) return take32() | (pick == 255 ? 0x80000000u : 1u);
    return kCodes[pick % (sizeof kCodes / sizeof kCodes[0])];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The client's handles as the manager's log shows them, call by call.
class handleTracker {
 public:
  explicit handleTracker(lcdManagerControl& control) : control_(control) {}

  // Reads the calls made since the last look and checks each.
  void catchUp(uint32_t facadePriority) {
    std::vector<sim::lcdsimCallInfo> fresh = control_.calls(seen_);
    seen_ += static_cast<uint32_t>(fresh.size());
    if (fresh.empty()) return;
    std::vector<Murmurel::sim::lcdConnectionInfo> connects = control_.connections();
    for (const sim::lcdsimCallInfo& call : fresh) check(call, connects, facadePriority);
  }
  bool layerInitialised() const { return layerInitialised_; }
  // How many times the manager's init slot was called.
  int initCalls() const { return initCalls_; }

 private:
  void check(const sim::lcdsimCallInfo& call,
             const std::vector<Murmurel::sim::lcdConnectionInfo>& connects,
             uint32_t facadePriority) {
    const int32_t handle = call.handle;
    switch (call.operation) {
      case sim::lcdsimOpInit:
        FUZZ_CHECK(!layerInitialised_, "the manager initialised twice");
        layerInitialised_ = true;
        ++initCalls_;
        break;
      case sim::lcdsimOpDeInit:
        FUZZ_CHECK(layerInitialised_, "a de-init without init");
        FUZZ_CHECK(connections_.empty() && devices_.empty(), "the layer went with handles held");
        layerInitialised_ = false;
        break;
      case sim::lcdsimOpConnect:
        if (call.result == 0) {
          FUZZ_CHECK(connections_.count(handle) == 0, "a connection handle given twice");
          connections_[handle] = ownerOf(handle, connects);
        }
        break;
      case sim::lcdsimOpDisconnect:
        FUZZ_CHECK(connections_.count(handle) == 1, "a disconnect of a connection not held");
        for (const auto& [device, connection] : devices_) {
          FUZZ_CHECK(connection != handle, "a disconnect with its device still open");
        }
        connections_.erase(handle);
        break;
      case sim::lcdsimOpEnumerate:
        FUZZ_CHECK(connections_.count(handle) == 1, "an enumerate on a connection not held");
        break;
      case sim::lcdsimOpOpen:
        FUZZ_CHECK(connections_.count(handle) == 1, "an open on a connection not held");
        if (call.result == 0) {
          const auto device = static_cast<int32_t>(call.detail);
          FUZZ_CHECK(devices_.count(device) == 0, "a device opened twice");
          devices_[device] = handle;
        }
        break;
      case sim::lcdsimOpClose:
        FUZZ_CHECK(devices_.count(handle) == 1, "a close of a device not open");
        devices_.erase(handle);
        break;
      case sim::lcdsimOpReadSoftButtons:
        FUZZ_CHECK(devices_.count(handle) == 1, "a button read on a device not open");
        break;
      case sim::lcdsimOpUpdateBitmap: {
        FUZZ_CHECK(devices_.count(handle) == 1, "a frame sent to a device not open");
        if (connections_[devices_[handle]] == owner::facade) {
          FUZZ_CHECK(call.detail == facadePriority, "a facade frame with another priority");
        }
        break;
      }
      default:
        FUZZ_CHECK(false, "an operation the client never calls");
    }
  }

  enum class owner { facade, probe };
  static owner ownerOf(int32_t connection,
                       const std::vector<Murmurel::sim::lcdConnectionInfo>& connects) {
    for (const Murmurel::sim::lcdConnectionInfo& info : connects) {
      if (info.connection == connection) {
        return info.friendlyName == kProbeName ? owner::probe : owner::facade;
      }
    }
    FUZZ_CHECK(false, "a connection the manager does not know");
    return owner::facade;
  }

  lcdManagerControl& control_;
  uint32_t seen_ = 0;
  bool layerInitialised_ = false;
  int initCalls_ = 0;
  std::map<int32_t, owner> connections_;
  std::map<int32_t, int32_t> devices_;  // device -> its connection
};

struct rig {
  // A folder of its own: fuzz programs running side by side must not
  // register their stand-ins in one another's registry files.
  rig() {
    const std::filesystem::path& base = folder.path();
    platform::SetEnvironmentValue("MURMUREL_HKCU_FILE", (base / "current_user.reg").string());
    platform::SetEnvironmentValue("MURMUREL_HKLM_FILE", (base / "local_machine.reg").string());
    FUZZ_CHECK(lcdManagerControl::registerStandIn(), "cannot register the LCD manager stand-in");
    control = std::make_unique<lcdManagerControl>();
    FUZZ_CHECK(control->isLoaded(), "the LCD manager stand-in is not beside the program");
    const std::string dir = platform::ProgramDirectory();
    for (const char* name : {"icon_high_volume.ico", "chan.ico", "ts.ico"}) {
      std::u16string path;
      for (char c : dir + name) path += static_cast<char16_t>(static_cast<unsigned char>(c));
      icons.push_back(platform::Icon::LoadFromFile(path, 16, 16));
    }
  }
  ~rig() { control.reset(); }

  Murmurel::test::TempFolder folder;
  // Away from 0: a page started at tick 0 counts as never started.
  Murmurel::test::ManualClock clock{1000};
  std::unique_ptr<lcdManagerControl> control;
  std::vector<platform::Icon> icons;
};

rig& theRig() {
  static rig one;
  return one;
}

// One applet-like page: four lines and three icons.
std::unique_ptr<probeFacade> makeFacade(rig& r, std::vector<CLCDBase*>& objects) {
  auto facade = std::make_unique<probeFacade>(kFacadeName, kLcdWidth, kLcdHeight);
  objects.clear();
  objects.push_back(facade->AddTextObject(CEzLcd::kStaticText, 1, 0, 140));
  objects.push_back(facade->AddTextObject(CEzLcd::kStaticText, 0, 0, 140));
  objects.push_back(facade->AddTextObject(CEzLcd::kScrollingText, 0, 0, 140));
  objects.push_back(facade->AddTextObject(CEzLcd::kScrollingText, 0, 1, kLcdWidth));
  for (const platform::Icon& icon : r.icons)
    objects.push_back(facade->AddIconObject(&icon, 16, 16));
  for (std::size_t i = 0; i < objects.size(); ++i) {
    facade->SetObjectOrigin(objects[i], i < 4 ? 0 : 144, static_cast<int32_t>(i % 4) * 11);
  }
  return facade;
}

struct session {
  std::unique_ptr<probeFacade> facade;
  std::vector<CLCDBase*> objects;
  uint32_t facadePriority = 128;
  probeOutput probe;
  CLCDManager pageA;
  CLCDManager pageB;
  bool probeUp = false;
  // A planned init fault waits for the next call of the manager's init.
  bool initFaultPending = false;
};

// MURMUREL_FUZZ_TRACE=1 prints each frame's state, to look into a finding.
void trace(int frame, const session& s, lcdManagerControl& control) {
  static const bool on = platform::EnvironmentValue("MURMUREL_FUZZ_TRACE").has_value();
  if (!on) return;
  std::fprintf(stderr, "frame %d facade %s device %s, probe %s %d/%d, frames sent %llu\n", frame,
               !s.facade                ? "none"
               : s.facade->isPageOpen() ? "open"
                                        : "not open",
               s.facade && s.facade->IsDeviceOpen() ? "open" : "closed", s.probeUp ? "up" : "down",
               s.probe.connectionHandle(), s.probe.deviceHandle(),
               static_cast<unsigned long long>(control.frameTotal()));
}

void planInitFault(rig& r, session& s, input& in) {
  if ((in.take() & 1) == 0) return;
  r.control->failNext(sim::lcdsimOpInit, in.code());
  s.initFaultPending = true;
}

void applicationEvent(rig& r, session& s, input& in, handleTracker& tracker) {
  switch (in.take() % 10) {
    case 0:
      r.control->setDevicePresent(false);
      break;
    case 1:
      r.control->setDevicePresent(true);
      break;
    case 2:
      r.control->noDeviceForEnumerates(in.take() % 8);
      break;
    case 3:
      r.control->holdButtons(in.take() & 0x1F);
      break;
    case 4: {
      const uint32_t words[] = {0, 128, 0x800000FFu};
      uint8_t pick = in.take();
      s.facadePriority = pick < 240 ? words[pick % 3] : in.take32();
      if (s.facade) s.facade->SetPagePriority(s.facadePriority);
      break;
    }
    case 5: {
      // Any UTF-16 units, lone surrogates and all, longer than a line holds.
      std::size_t length = in.take();
      if (length > 250) length += in.take();
      std::u16string text;
      for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char16_t>(in.take() | (in.take() << 8));
      }
      if (s.facade) s.facade->SetObjectText(s.objects[in.take() % 4], text.c_str());
      break;
    }
    case 6:
      if (s.facade) {
        s.facade->SetObjectVisible(s.objects[in.take() % s.objects.size()], in.take() & 1);
      }
      break;
    case 7:
      // The applet restarted: a new facade, maybe with the manager's init failing.
      s.facade.reset();
      planInitFault(r, s, in);
      s.facade = makeFacade(r, s.objects);
      s.facade->SetPagePriority(s.facadePriority);
      break;
    case 8:
      if (s.probeUp) {
        s.probe.Shutdown();
        s.probeUp = false;
      } else {
        planInitFault(r, s, in);
        const bool faultDue = s.initFaultPending;
        const int initsBefore = tracker.initCalls();
        s.probeUp = SUCCEEDED(s.probe.Initialize());
        tracker.catchUp(s.facadePriority);
        if (tracker.initCalls() != initsBefore) s.initFaultPending = false;
        FUZZ_CHECK(s.probeUp || faultDue, "an output does not come up though nothing fails");
      }
      break;
    default:
      switch (in.take() % 6) {
        case 0:
          s.probe.ActivatePage(in.take() & 1 ? &s.pageA : &s.pageB);
          break;
        case 1:
          s.probe.LockPage(in.take() & 1 ? &s.pageA : &s.pageB);
          break;
        case 2:
          s.probe.UnlockPage();
          break;
        case 3:
          s.pageA.SetExpiration(in.take() * 50u);
          break;
        case 4:
          s.pageB.SetExpiration(in.take() & 1 ? 0xFFFFFFFFu : in.take() * 50u);
          break;
        default:
          s.probe.SetPriority(in.take32());
          break;
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rig& r = theRig();
  r.control->reset();
  r.control->setDevicePresent(true);
  input in(data, size);
  handleTracker tracker(*r.control);

  auto s = std::make_unique<session>();
  s->probe.AddPage(&s->pageA);
  s->probe.AddPage(&s->pageB);
  s->facade = makeFacade(r, s->objects);

  for (int frame = 0; frame < kMostFrames && !in.empty(); ++frame) {
    // Which operations fail in this frame, and with what.
    const uint8_t faults = in.take();
    for (std::size_t i = 0; i < sizeof kFaultable / sizeof kFaultable[0]; ++i) {
      if (faults & (1u << i)) r.control->failNext(kFaultable[i], in.code());
    }
    const uint8_t buttons = in.take();
    if (buttons & 0x80) {
      uint32_t word = (buttons & 0x0F) | ((buttons & 0x10) ? 0x100u : 0u);
      r.control->queueButtonRead(word, (buttons & 0x40) ? in.code() : 0);
    }
    if (faults & 0x80) applicationEvent(r, *s, in, tracker);
    r.clock.now += in.take() * 4u;

    const bool firstRefresh = s->facade && s->facade->isRefreshPending();
    const bool faultDue = s->initFaultPending;
    const int initsBefore = tracker.initCalls();
    if (s->facade) s->facade->Refresh();
    if (s->probeUp) {
      s->probe.Update(platform::TickCount());
      s->probe.Draw();
    }
    tracker.catchUp(s->facadePriority);
    trace(frame, *s, *r.control);
    if (tracker.initCalls() != initsBefore) s->initFaultPending = false;
    if (firstRefresh) {
      FUZZ_CHECK(s->facade->isPageOpen() || faultDue,
                 "a facade does not come up though nothing fails");
    }

    // The state table, as the bare output holds it.
    if (s->probe.deviceHandle() != kLcdNoHandle) {
      FUZZ_CHECK(s->probe.connectionHandle() != kLcdNoHandle, "a device open without a connection");
    }
    if (!s->probeUp) {
      FUZZ_CHECK(
          s->probe.connectionHandle() == kLcdNoHandle && s->probe.deviceHandle() == kLcdNoHandle,
          "handles held by an output that is down");
    }
    const bool facadeUp = s->facade && s->facade->isPageOpen();
    if (s->facade && s->facade->IsDeviceOpen())
      FUZZ_CHECK(facadeUp, "a device open on a page never opened");
    FUZZ_CHECK(tracker.layerInitialised() == (facadeUp || s->probeUp),
               "the client layer initialised while no output is, or the other way round");
  }

  s->facade.reset();
  if (s->probeUp) s->probe.Shutdown();
  s->probeUp = false;
  tracker.catchUp(s->facadePriority);
  FUZZ_CHECK(!tracker.layerInitialised(), "the client layer left initialised");
  s.reset();
  return 0;
}
