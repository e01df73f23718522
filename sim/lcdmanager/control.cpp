#include "sim/lcdmanager/control.h"

#include <memory>

#include "platform/outside_components.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace Murmurel::sim {

namespace {

// The function type comes from the slot, and the cast checks nothing: a field's declaration must
// match the exported function exactly, since a mismatch would still resolve and only go wrong when
// called.
template <typename T>
bool resolve(const platform::Library& library, const char* name, T& slot) {
  slot = reinterpret_cast<T>(library.Resolve(name));
  return slot != nullptr;
}

}  // namespace

std::string lcdManagerControl::standInPath() {
  return platform::ProgramDirectory() + LCDMANAGER_SIM_FILE;
}

std::string lcdManagerControl::faultyManagerPath() {
  return platform::ProgramDirectory() + LCDMANAGER_FAULTY_FILE;
}

std::string lcdManagerControl::noEntryLibraryPath() {
  return platform::ProgramDirectory() + LCDMANAGER_NOENTRY_FILE;
}

// Has to run before the client layer is initialised, because that is when the path gets looked up.
// The short circuit keeps a key that did not open from being written.
bool lcdManagerControl::registerStandIn(const std::string& path) {
  platform::RegistryKey key = platform::RegistryKey::CreateOrOpen(platform::Hive::LocalMachine,
                                                                  platform::kLcdServerBinaryKey);
  return key.IsOpen() && key.SetString(u"", platform::AnsiToUtf16(path));
}

// Loading is all or nothing. The chain stops at the first name that does not resolve and leaves
// the later slots null, so loaded_ must be tested before any slot is called. The faulty manager,
// for example, is a real library but has no lcdsimReset, so a control made on it reports not
// loaded.
lcdManagerControl::lcdManagerControl(const std::string& path)
    : library_(platform::Library::LoadByPath(path)) {
  const platform::Library& l = library_;
  loaded_ =
      l.IsLoaded() && resolve(l, "lcdsimReset", fn_.reset) &&
      resolve(l, "lcdsimIsInitialised", fn_.isInitialised) &&
      resolve(l, "lcdsimConnectCount", fn_.connectCount) &&
      resolve(l, "lcdsimGetConnect", fn_.getConnect) &&
      resolve(l, "lcdsimFrameTotal", fn_.frameTotal) &&
      resolve(l, "lcdsimFrameCount", fn_.frameCount) &&
      resolve(l, "lcdsimGetFrame", fn_.getFrame) && resolve(l, "lcdsimCallCount", fn_.callCount) &&
      resolve(l, "lcdsimGetCall", fn_.getCall) && resolve(l, "lcdsimFailNext", fn_.failNext) &&
      resolve(l, "lcdsimSetDevicePresent", fn_.setDevicePresent) &&
      resolve(l, "lcdsimNoDeviceForEnumerates", fn_.noDeviceForEnumerates) &&
      resolve(l, "lcdsimNoDeviceForMilliseconds", fn_.noDeviceForMilliseconds) &&
      resolve(l, "lcdsimQueueButtonRead", fn_.queueButtonRead) &&
      resolve(l, "lcdsimHoldButtons", fn_.holdButtons) &&
      resolve(l, "lcdsimCallConfigure", fn_.callConfigure) &&
      resolve(l, "lcdsimSetView", fn_.setView) && resolve(l, "lcdsimRecordTo", fn_.recordTo);
}

void lcdManagerControl::reset() {
  if (loaded_) fn_.reset();
}

bool lcdManagerControl::isInitialised() { return loaded_ && fn_.isInitialised() != 0; }

std::vector<lcdConnectionInfo> lcdManagerControl::connections() {
  std::vector<lcdConnectionInfo> list;
  if (!loaded_) return list;
  uint32_t count = fn_.connectCount();
  for (uint32_t i = 0; i < count; ++i) {
    lcdsimConnectInfo raw{};
    // A nonzero answer means there is no entry at this index any more, for instance after a reset
    // since the count was taken; what was read so far is still returned.
    if (fn_.getConnect(i, &raw) != 0) break;
    lcdConnectionInfo info;
    // A length of 255 is the longest accepted. 256 or more could not have come with a terminating
    // zero inside the array, so it yields an empty name instead of reading past the end.
    info.friendlyName.assign(raw.name, raw.nameLength < lcdsimNameCapacity ? raw.nameLength : 0);
    for (int w = 0; w < 6; ++w) info.words[w] = raw.words[w];
    info.result = raw.result;
    info.connection = raw.connection;
    info.connected = raw.connected != 0;
    list.push_back(std::move(info));
  }
  return list;
}

std::vector<lcdFrameInfo> lcdManagerControl::frames() {
  std::vector<lcdFrameInfo> list;
  if (!loaded_) return list;
  // One record holds 160 x 43 = 6880 pixel bytes, so it lives on the heap and is reused for each
  // frame; the pixels are copied out before the next read overwrites them.
  auto raw = std::make_unique<lcdsimFrameInfo>();
  uint32_t count = fn_.frameCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (fn_.getFrame(i, raw.get()) != 0) break;
    lcdFrameInfo frame;
    frame.sequence = raw->sequence;
    frame.device = raw->device;
    frame.priority = raw->priority;
    frame.format = raw->format;
    frame.tick = raw->tick;
    frame.pixels.assign(raw->pixels, raw->pixels + lcdsimPixelCount);
    list.push_back(std::move(frame));
  }
  return list;
}

uint64_t lcdManagerControl::frameTotal() { return loaded_ ? fn_.frameTotal() : 0; }

// The start is an index into the log as it is held now, not a sequence number. A start at or
// beyond the count gives an empty list.
std::vector<lcdsimCallInfo> lcdManagerControl::calls(uint32_t from) {
  std::vector<lcdsimCallInfo> list;
  if (!loaded_) return list;
  uint32_t count = fn_.callCount();
  for (uint32_t i = from; i < count; ++i) {
    lcdsimCallInfo call{};
    if (fn_.getCall(i, &call) != 0) break;
    list.push_back(call);
  }
  return list;
}

std::vector<lcdsimCallInfo> lcdManagerControl::recentCalls(uint32_t count) {
  if (!loaded_) return {};
  const uint32_t held = fn_.callCount();
  // With 10 calls held and 3 wanted this starts at index 7 and returns 7, 8 and 9. With 20 wanted
  // it starts at 0, because the unsigned subtraction would wrap.
  return calls(held > count ? held - count : 0);
}

std::vector<lcdsimCallInfo> lcdManagerControl::buttonReads() {
  std::vector<lcdsimCallInfo> reads;
  for (const lcdsimCallInfo& call : calls()) {
    if (call.operation == lcdsimOpReadSoftButtons) reads.push_back(call);
  }
  return reads;
}

std::vector<uint32_t> lcdManagerControl::operations() {
  std::vector<uint32_t> list;
  for (const lcdsimCallInfo& call : calls()) list.push_back(call.operation);
  return list;
}

void lcdManagerControl::failNext(uint32_t operation, uint32_t code, int32_t times) {
  if (loaded_) fn_.failNext(operation, code, times);
}

void lcdManagerControl::setDevicePresent(bool present) {
  if (loaded_) fn_.setDevicePresent(present ? 1 : 0);
}

void lcdManagerControl::noDeviceForEnumerates(uint32_t count) {
  if (loaded_) fn_.noDeviceForEnumerates(count);
}

void lcdManagerControl::noDeviceForMilliseconds(uint32_t milliseconds) {
  if (loaded_) fn_.noDeviceForMilliseconds(milliseconds);
}

void lcdManagerControl::queueButtonRead(uint32_t word, uint32_t result) {
  if (loaded_) fn_.queueButtonRead(word, result);
}

void lcdManagerControl::holdButtons(uint32_t word) {
  if (loaded_) fn_.holdButtons(word);
}

// Blocks until the callback has returned, so a callback that asks the user something holds up the
// caller. An empty result covers both a library that is not loaded and a missing callback; a
// callback that answered 0 gives a value of 0.
std::optional<uint32_t> lcdManagerControl::callConfigure(int32_t connection) {
  uint32_t result = 0;
  if (!loaded_ || fn_.callConfigure(connection, &result) != 0) return std::nullopt;
  return result;
}

// The C side has two conventions: here nonzero means success, while recordTo and the getters
// report success as 0.
bool lcdManagerControl::setView(bool on) { return loaded_ && fn_.setView(on ? 1 : 0) != 0; }

bool lcdManagerControl::recordTo(const std::string& path) {
  return loaded_ && fn_.recordTo(path.c_str()) == 0;
}

}  // namespace Murmurel::sim
