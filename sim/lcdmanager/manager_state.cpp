/*
 * Answers the LCD manager's operations from maps of connections and devices held in memory, and
 * keeps what it was sent for later inspection. An operation typically takes mutex_, lets a planned
 * fault answer in its place, checks its handle and arguments, then changes the maps and returns
 * through logCall. An accepted bitmap goes on to recordFrame, which keeps it for frameAt and
 * snapshot and may add it to a text recording. The control functions change the same state under
 * the same lock, so what they plan shapes later operations. The emulator view's lock is taken
 * apart from mutex_, not inside it.
 */
#include "sim/lcdmanager/manager_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/text.h"
#include "sim/lcdmanager/emulator_view.h"
#include "sim/lcdmanager/frame_text.h"

namespace Murmurel::sim {

namespace {

// Win32 error numbers the manager answers with.
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kInvalidHandle = 6;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kNoMoreItems = 259;
constexpr uint32_t kDeviceNotConnected = 1167;

constexpr size_t kWord = sizeof(uintptr_t);
// The sixth word of the connect record: byte 40 with 8-byte pointers, byte 20 with 4-byte ones.
constexpr size_t kConnectionWordAt = 5 * kWord;
// The fifth 32-bit field of the open record, byte 16.
constexpr size_t kOpenDeviceAt = 4 * sizeof(int32_t);
constexpr uint32_t kBitmapFormat = 1;

// Unset, empty and exactly "0" count as off; other text, "no" included, counts as on.
bool envIsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

lcdManagerState& lcdManagerState::instance() {
  static lcdManagerState state;
  return state;
}

// The environment is read once, here, so a variable changed later has no effect. The view is only
// noted as wanted; init starts it.
lcdManagerState::lcdManagerState() {
  viewWanted_ = envIsSet("MURMUREL_LCD_VIEW");
  recordAll_ = envIsSet("MURMUREL_LCD_RECORD_ALL");
  if (const char* path = std::getenv("MURMUREL_LCD_RECORD")) {
    if (*path) recordTo(path);
  }
  if (const char* script = std::getenv("MURMUREL_LCD_PRESS")) parsePressScript(script, presses_);
  if (const char* path = std::getenv("MURMUREL_LCD_LOG")) {
    if (*path) eventLog_.open(path, std::ios::out | std::ios::app);
  }
}

lcdManagerState::~lcdManagerState() { stopView(); }

// Needs mutex_ held by the caller, like the other private helpers that touch the shared state. It
// hands `result` back so that an operation can log and return in one statement. The first call
// after a reset gets sequence 1.
uint32_t lcdManagerState::logCall(uint32_t operation, uint32_t result, int32_t handle,
                                  uint32_t detail) {
  lcdsimCallInfo call{};
  call.sequence = ++sequence_;
  call.operation = operation;
  call.result = result;
  call.handle = handle;
  call.detail = detail;
  calls_.push(call);
  return result;
}

// Uses up one planned failure of `operation`, if there is one. After failNext(op, 87, 2) two calls
// answer 87 and the third runs normally; a count of -1 is not decremented and stays until cleared.
// The code is copied out before the entry may be erased.
bool lcdManagerState::takeFault(uint32_t operation, uint32_t* code) {
  auto found = faults_.find(operation);
  if (found == faults_.end()) return false;
  *code = found->second.code;
  if (found->second.remaining > 0 && --found->second.remaining == 0) faults_.erase(found);
  return true;
}

bool lcdManagerState::deviceAbsent() {
  if (!devicePresent_) return true;
  if (noDeviceUntilSet_) {
    // The signed difference keeps working when the tick counter wraps: with a deadline of 5 and a
    // tick of 0xFFFFFFF0 it is 21, so the device is still absent. This holds for waits below 2^31
    // ms.
    if (static_cast<int32_t>(noDeviceUntil_ - platform::TickCount()) > 0) return true;
    // Forgotten once it has passed, or the old deadline would seem to lie ahead again after half a
    // turn of the counter.
    noDeviceUntilSet_ = false;
  }
  return false;
}

uint32_t lcdManagerState::heldButtonsNow() const {
  uint32_t word = heldWord_;
  uint32_t now = platform::TickCount();
  for (int i = 0; i < 4; ++i) {
    // Button i is bit i, so a press of the third button adds 4. The flag is needed because a
    // deadline of 0 alone could look like a future tick.
    if (viewPressed_[i] && static_cast<int32_t>(viewPressUntil_[i] - now) > 0) word |= 1u << i;
  }
  return word;
}

uint32_t lcdManagerState::init() {
  {
    // The block releases mutex_ before the view is started, because the view's thread takes that
    // lock itself.
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t code = 0;
    if (takeFault(lcdsimOpInit, &code)) return logCall(lcdsimOpInit, code, -1, 0);
    initialised_ = true;
    logCall(lcdsimOpInit, kSuccess, -1, 0);
  }
  std::lock_guard<std::mutex> viewLock(viewMutex_);
  if (viewWanted_ && !view_) {
    view_ = std::make_unique<emulatorView>(*this);
    view_->start();
  }
  return kSuccess;
}

uint32_t lcdManagerState::deInit() {
  // The client frees the library right after this: the view must be gone.
  stopView();
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t code = 0;
  // A planned failure leaves connections and devices as they were, though the view has already
  // been stopped.
  if (takeFault(lcdsimOpDeInit, &code)) return logCall(lcdsimOpDeInit, code, -1, 0);
  connections_.clear();
  devices_.clear();
  initialised_ = false;
  return logCall(lcdsimOpDeInit, kSuccess, -1, 0);
}

uint32_t lcdManagerState::connect(void* record) {
  std::lock_guard<std::mutex> lock(mutex_);
  lcdsimConnectInfo info{};
  info.connection = -1;
  uint32_t code = kSuccess;
  // A null record is refused without using up a planned fault, but is still noted as an attempt
  // with connection -1.
  if (record == nullptr) {
    code = kInvalidParameter;
  } else {
    // Read the record as the manager's six words, not as the client's type.
    uintptr_t words[6];
    std::memcpy(words, record, sizeof words);
    for (int i = 0; i < 6; ++i) info.words[i] = words[i];
    const char16_t* name = reinterpret_cast<const char16_t*>(words[0]);
    // Stops one short of the capacity, so the zeroed `info` keeps a terminator after a name that
    // was cut.
    while (name && info.nameLength + 1 < lcdsimNameCapacity && name[info.nameLength] != 0) {
      info.name[info.nameLength] = name[info.nameLength];
      ++info.nameLength;
    }
    if (!takeFault(lcdsimOpConnect, &code)) {
      int32_t handle = nextConnection_++;
      connectionEntry entry;
      entry.name.assign(info.name, info.nameLength);
      entry.callback = reinterpret_cast<void*>(words[3]);
      entry.context = reinterpret_cast<void*>(words[4]);
      connections_[handle] = entry;
      // The handle is widened to a full pointer-sized word, so no stale upper bytes remain in the
      // client's record. A failed connect leaves that word alone.
      intptr_t word = handle;
      std::memcpy(static_cast<uint8_t*>(record) + kConnectionWordAt, &word, sizeof word);
      info.connection = handle;
    }
  }
  info.result = code;
  // Failed attempts are kept too, with the words the client passed, so a test can inspect a record
  // the manager refused.
  connects_.push(info);
  logEvent("connect " + std::to_string(info.connection) + " result " + std::to_string(code) +
           " callback " + (record != nullptr && info.words[3] != 0 ? "1" : "0") + " name " +
           platform::Utf16ToUtf8(std::u16string(info.name, info.nameLength)));
  return logCall(lcdsimOpConnect, code, info.connection, 0);
}

void lcdManagerState::logEvent(const std::string& line) {
  if (!eventLog_.is_open()) return;
  eventLog_ << line << '\n';
  eventLog_.flush();
}

void lcdManagerState::closeConnectionDevices(int32_t connection) {
  for (auto it = devices_.begin(); it != devices_.end();) {
    // erase returns the entry after the removed one; advancing the erased iterator instead would
    // be invalid.
    it = it->second.connection == connection ? devices_.erase(it) : std::next(it);
  }
}

uint32_t lcdManagerState::disconnect(int32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t code = 0;
  if (takeFault(lcdsimOpDisconnect, &code)) return logCall(lcdsimOpDisconnect, code, connection, 0);
  if (connections_.erase(connection) == 0) {
    return logCall(lcdsimOpDisconnect, kInvalidHandle, connection, 0);
  }
  // Devices opened through the connection go with it, so their handles then answer kInvalidHandle
  // rather than kDeviceNotConnected.
  closeConnectionDevices(connection);
  logEvent("disconnect " + std::to_string(connection));
  return logCall(lcdsimOpDisconnect, kSuccess, connection, 0);
}

uint32_t lcdManagerState::enumerate(int32_t connection, int32_t index, void* description) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t detail = static_cast<uint32_t>(index);
  uint32_t code = 0;
  if (takeFault(lcdsimOpEnumerate, &code))
    return logCall(lcdsimOpEnumerate, code, connection, detail);
  if (connections_.count(connection) == 0) {
    return logCall(lcdsimOpEnumerate, kInvalidHandle, connection, detail);
  }
  if (description == nullptr)
    return logCall(lcdsimOpEnumerate, kInvalidParameter, connection, detail);
  // Counts down only for calls with a known connection and a description to fill, whatever their
  // index. After noDeviceForEnumerates(2), two such calls find no keyboard.
  if (noDeviceEnumerates_ > 0) {
    --noDeviceEnumerates_;
    return logCall(lcdsimOpEnumerate, kNoMoreItems, connection, detail);
  }
  // One keyboard, at index 0.
  if (deviceAbsent() || index != 0)
    return logCall(lcdsimOpEnumerate, kNoMoreItems, connection, detail);
  // Fifteen characters and the terminator fill the 16 bytes exactly, and all 16 are copied to the
  // client.
  static const char kDescription[16] = "LCD 160x43 mono";
  std::memcpy(description, kDescription, sizeof kDescription);
  return logCall(lcdsimOpEnumerate, kSuccess, connection, detail);
}

uint32_t lcdManagerState::open(void* record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (record == nullptr) return logCall(lcdsimOpOpen, kInvalidParameter, -1, 0);
  int32_t words[5];
  // Copied out before the fault check so that a planned failure is logged with the client's
  // connection. Field 0 is the connection and field 1 the device index, where only 0 exists.
  std::memcpy(words, record, sizeof words);
  int32_t connection = words[0];
  uint32_t code = 0;
  if (takeFault(lcdsimOpOpen, &code)) return logCall(lcdsimOpOpen, code, connection, 0);
  if (connections_.count(connection) == 0)
    return logCall(lcdsimOpOpen, kInvalidHandle, connection, 0);
  if (words[1] != 0) return logCall(lcdsimOpOpen, kInvalidParameter, connection, 0);
  if (deviceAbsent()) return logCall(lcdsimOpOpen, kDeviceNotConnected, connection, 0);
  int32_t device = nextDevice_++;
  devices_[device] = deviceEntry{connection, false};
  // Written only on success; a refused open leaves the record unchanged.
  std::memcpy(static_cast<uint8_t*>(record) + kOpenDeviceAt, &device, sizeof device);
  return logCall(lcdsimOpOpen, kSuccess, connection, static_cast<uint32_t>(device));
}

uint32_t lcdManagerState::close(int32_t device) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t code = 0;
  if (takeFault(lcdsimOpClose, &code)) return logCall(lcdsimOpClose, code, device, 0);
  // A handle that died by unplugging is still in the map, so closing it succeeds once and a second
  // close gets kInvalidHandle.
  if (devices_.erase(device) == 0) return logCall(lcdsimOpClose, kInvalidHandle, device, 0);
  return logCall(lcdsimOpClose, kSuccess, device, 0);
}

uint32_t lcdManagerState::readSoftButtons(int32_t device, uint32_t* buttons) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logs the word as it stands at the moment of return, so `*buttons` has to be written before
  // this is called. On an early failure the log shows what the caller had there.
  auto result = [&](uint32_t code) {
    return logCall(lcdsimOpReadSoftButtons, code, device, buttons ? *buttons : 0);
  };
  uint32_t code = 0;
  if (takeFault(lcdsimOpReadSoftButtons, &code)) return result(code);
  auto found = devices_.find(device);
  if (found == devices_.end()) return result(kInvalidHandle);
  if (buttons == nullptr) return result(kInvalidParameter);
  if (found->second.gone) return result(kDeviceNotConnected);
  // Queued reads come before held buttons and the press script. Each is used once, and its word is
  // delivered even when its result is an error. They do not advance buttonReadCount_, so they do
  // not shift the script's windows.
  if (!buttonReads_.empty()) {
    queuedRead read = buttonReads_.front();
    buttonReads_.pop_front();
    *buttons = read.word;
    return result(read.result);
  }
  *buttons = heldButtonsNow() | pressedAtRead(presses_, ++buttonReadCount_);
  return result(kSuccess);
}

uint32_t lcdManagerState::updateBitmap(int32_t device, const void* bitmap, uint32_t priority) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t code = 0;
  if (takeFault(lcdsimOpUpdateBitmap, &code))
    return logCall(lcdsimOpUpdateBitmap, code, device, priority);
  auto found = devices_.find(device);
  if (found == devices_.end())
    return logCall(lcdsimOpUpdateBitmap, kInvalidHandle, device, priority);
  if (found->second.gone)
    return logCall(lcdsimOpUpdateBitmap, kDeviceNotConnected, device, priority);
  uint32_t format = 0;
  // The record starts with a 32-bit format and the pixels follow directly. It is copied because
  // the client's pointer need not be aligned.
  if (bitmap) std::memcpy(&format, bitmap, sizeof format);
  if (bitmap == nullptr || format != kBitmapFormat) {
    return logCall(lcdsimOpUpdateBitmap, kInvalidParameter, device, priority);
  }
  // Must come before recordFrame, which takes sequence_ as the frame's number; that ties a frame
  // to its entry in the call log.
  logCall(lcdsimOpUpdateBitmap, kSuccess, device, priority);
  recordFrame(device, priority, static_cast<const uint8_t*>(bitmap) + sizeof format);
  return kSuccess;
}

void lcdManagerState::recordFrame(int32_t device, uint32_t priority, const uint8_t* pixels) {
  lcdsimFrameInfo& frame = frames_.pushSlot();
  frame.sequence = sequence_;  // the update call's own
  frame.device = device;
  frame.priority = priority;
  frame.format = kBitmapFormat;
  frame.tick = platform::TickCount();
  std::memcpy(frame.pixels, pixels, sizeof frame.pixels);
  // Goes on counting when the bounded ring no longer holds the older frames, so it can exceed
  // frameCount().
  ++frameTotal_;
  if (recording_.is_open()) {
    // Only changes go to the file, so an idle applet does not fill the disk:
    // the priority or a pixel lit or dark (as the text shows it), compared
    // without making the text.
    uint8_t lit[sizeof recordedLit_];
    // Grey levels that change without crossing the threshold give the same 0 or 1, and so do not
    // count as a change.
    for (size_t i = 0; i < sizeof lit; ++i) {
      lit[i] = pixels[i] > platform::kLcdLitThreshold ? 1 : 0;
    }
    const bool changed = !recordedAny_ || priority != recordedPriority_ ||
                         std::memcmp(recordedLit_, lit, sizeof lit) != 0;
    if (recordAll_ || changed) {
      recording_ << frameToText(frame.sequence, device, priority, frame.tick, pixels);
      // Flushed per frame so that the recording can be read while the program runs, or after it
      // ends abruptly.
      recording_.flush();
      recordedAny_ = true;
      recordedPriority_ = priority;
      std::memcpy(recordedLit_, lit, sizeof lit);
    }
  }
}

// Handles start again at 101 and 201, and the press script counts its reads from 1 again. The
// script itself, an open recording, the event log and the view carry on.
void lcdManagerState::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  initialised_ = false;
  sequence_ = 0;
  nextConnection_ = 101;
  nextDevice_ = 201;
  connections_.clear();
  devices_.clear();
  connects_.clear();
  frames_.clear();
  frameTotal_ = 0;
  calls_.clear();
  faults_.clear();
  devicePresent_ = true;
  noDeviceEnumerates_ = 0;
  noDeviceUntilSet_ = false;
  buttonReads_.clear();
  heldWord_ = 0;
  buttonReadCount_ = 0;
  std::fill(std::begin(viewPressed_), std::end(viewPressed_), false);
}

bool lcdManagerState::isInitialised() {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialised_;
}

uint32_t lcdManagerState::connectCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(connects_.size());
}

bool lcdManagerState::connectAt(uint32_t index, lcdsimConnectInfo* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out == nullptr || index >= connects_.size()) return false;
  *out = connects_[index];
  // Worked out at the time of asking, not when the connect happened: the same entry reports 1
  // before its disconnect and 0 after. A failed connect has handle -1, which is not in the map.
  out->connected = connections_.count(out->connection) ? 1 : 0;
  return true;
}

uint64_t lcdManagerState::frameTotal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameTotal_;
}

uint32_t lcdManagerState::frameCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(frames_.size());
}

bool lcdManagerState::frameAt(uint32_t index, lcdsimFrameInfo* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out == nullptr || index >= frames_.size()) return false;
  *out = frames_[index];
  return true;
}

uint32_t lcdManagerState::callCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(calls_.size());
}

bool lcdManagerState::callAt(uint32_t index, lcdsimCallInfo* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (out == nullptr || index >= calls_.size()) return false;
  *out = calls_[index];
  return true;
}

void lcdManagerState::failNext(uint32_t operation, uint32_t code, int32_t times) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (times == 0) {
    faults_.erase(operation);
  } else {
    // Replaces an earlier plan for the operation rather than adding to it. Every negative count
    // becomes -1, the mark for "until cleared".
    faults_[operation] = fault{code, times < 0 ? -1 : times};
  }
}

void lcdManagerState::setDevicePresent(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  devicePresent_ = present;
  // Unplugging leaves the open handles dead; plugging in again needs a new open.
  if (!present) {
    for (auto& device : devices_) device.second.gone = true;
  }
}

void lcdManagerState::noDeviceForEnumerates(uint32_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  noDeviceEnumerates_ = count;
}

void lcdManagerState::noDeviceForMilliseconds(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero ends a wait still running. Only enumerate and open see this absence; handles already open
  // keep working, unlike with setDevicePresent(false).
  noDeviceUntilSet_ = milliseconds > 0;
  noDeviceUntil_ = platform::TickCount() + milliseconds;
}

void lcdManagerState::queueButtonRead(uint32_t word, uint32_t result) {
  std::lock_guard<std::mutex> lock(mutex_);
  buttonReads_.push_back(queuedRead{word, result});
}

void lcdManagerState::holdButtons(uint32_t word) {
  std::lock_guard<std::mutex> lock(mutex_);
  heldWord_ = word;
}

bool lcdManagerState::recordTo(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (recording_.is_open()) recording_.close();
  // Makes the first frame of the new file count as changed, even if it equals the last one of the
  // old file.
  recordedAny_ = false;
  if (path.empty()) return true;
  // Clears the error state a failed open or write may have left; otherwise later writes would be
  // dropped.
  recording_.clear();
  recording_.open(path, std::ios::out | std::ios::trunc);
  return recording_.is_open();
}

bool lcdManagerState::setView(bool on) {
  if (!on) {
    stopView();
    return false;
  }
  std::lock_guard<std::mutex> viewLock(viewMutex_);
  viewWanted_ = true;
  if (!view_) {
    view_ = std::make_unique<emulatorView>(*this);
    view_->start();
  }
  return true;
}

void lcdManagerState::stopView() {
  std::unique_ptr<emulatorView> view;
  {
    std::lock_guard<std::mutex> viewLock(viewMutex_);
    // Only the pointer moves under the lock; the wait for the thread happens after it is released.
    // A second caller finds nothing to stop.
    view = std::move(view_);
  }
  if (view) view->stop();
}

configureTarget lcdManagerState::findConfigureTarget(int32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  configureTarget target;
  if (connection != -1) {
    auto found = connections_.find(connection);
    if (found != connections_.end() && found->second.callback) {
      target = configureTarget{connection, found->second.callback, found->second.context};
    }
    return target;
  }
  // Handles only rise between resets, so the reverse order of the map is newest first. With 101
  // having a callback and 102 none, the answer is 101.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    if (it->second.callback)
      return configureTarget{it->first, it->second.callback, it->second.context};
  }
  return target;
}

void lcdManagerState::pressButton(uint32_t mask, uint32_t untilTick) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < 4; ++i) {
    // Bits above the lowest four are ignored. Pressing a button again replaces its deadline, even
    // with an earlier one.
    if (mask & (1u << i)) {
      viewPressed_[i] = true;
      viewPressUntil_[i] = untilTick;
    }
  }
}

// Copies everything in one hold of the lock, so the drawing can be done without it and the parts
// match each other. Before the first frame, hasFrame is false and `pixels` is empty.
viewSnapshot lcdManagerState::snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  viewSnapshot shot;
  if (!frames_.empty()) {
    const lcdsimFrameInfo& frame = frames_.back();
    shot.hasFrame = true;
    shot.sequence = frame.sequence;
    shot.priority = frame.priority;
    shot.pixels.assign(frame.pixels, frame.pixels + lcdsimPixelCount);
  }
  if (!connections_.empty()) shot.friendlyName = connections_.rbegin()->second.name;
  shot.deviceOpen = std::any_of(devices_.begin(), devices_.end(),
                                [](const auto& device) { return !device.second.gone; });
  shot.heldButtons = heldButtonsNow();
  return shot;
}

}  // namespace Murmurel::sim
