#include "lcdclient/LcdClient.h"

#include <optional>
#include <string>

#include "lcdclient/LcdServerTable.h"
#include "platform/diagnostic_log.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace Murmurel {

namespace {

// The manager's path is read into 260 bytes with its terminating zero.
constexpr size_t kMaxPathBytes = 259;

struct clientState {
  bool initialised = false;
  platform::Library library;
  LcdServerTable table{};
};

clientState& state() {
  static clientState instance;
  return instance;
}

// The registered path as ANSI text: a string value, cut at its first zero
// (or at the end of the data when it has none), at most 259 bytes and not
// empty. Anything else counts as not found.
std::optional<std::string> readServerBinaryPath() {
  platform::RegistryKey key =
      platform::RegistryKey::OpenForRead(platform::Hive::LocalMachine, kLcdServerBinaryKey);
  if (!key.IsOpen()) {
    platform::LogState("lcd.manager", "LCD manager: not registered (no ServerBinary key)");
    return std::nullopt;
  }
  std::optional<platform::RegistryValue> value = key.Query(u"");
  key.Close();
  if (!value) {
    platform::LogState("lcd.manager", "LCD manager: not registered (no path in ServerBinary)");
    return std::nullopt;
  }
  std::optional<std::u16string> text = platform::ValueAsString(*value);
  // Every unit becomes at least one ANSI byte: a longer text cannot fit.
  if (!text || text->size() > kMaxPathBytes) {
    platform::LogState("lcd.manager",
                       "LCD manager: registered path not a text of at most 259 bytes");
    return std::nullopt;
  }
  std::string path = platform::Utf16ToAnsi(*text);
  if (path.empty() || path.size() > kMaxPathBytes) {
    platform::LogState("lcd.manager", "LCD manager: registered path empty or too long");
    return std::nullopt;
  }
  return path;
}

std::string forLog(const std::string& ansi) {
  return platform::Utf16ToUtf8(platform::AnsiToUtf16(ansi));
}

// Every slot the layer calls must be there; slot 3 is never called.
bool isComplete(const LcdServerTable& table) {
  return table.init && table.deInit && table.connect && table.disconnect && table.enumerate &&
         table.open && table.close && table.readSoftButtons && table.updateBitmap;
}

// Calls one slot of the table, or answers 1062 while not initialised.
template <typename Slot, typename... Args>
uint32_t forward(Slot LcdServerTable::*slot, Args... args) {
  clientState& s = state();
  return s.initialised ? (s.table.*slot)(args...) : kLcdNotStarted;
}

}  // namespace

uint32_t LcdClientInit() {
  clientState& s = state();
  if (s.initialised) return kLcdAlreadyInitialized;

  std::optional<std::string> path = readServerBinaryPath();
  if (!path) return kLcdServerUnavailable;
  // A relative path would be found against the current directory: the
  // library layer refuses it, as it refuses any path without its root.
  platform::Library library = platform::Library::LoadByPath(*path);
  const std::string where = "LCD manager " + forLog(*path);
  if (!library.IsLoaded()) {
    platform::LogState("lcd.manager", where + ": not loaded: " + library.LoadError().text);
    return kLcdServerUnavailable;
  }
  auto getInterface = reinterpret_cast<LcdGetInterface>(library.Resolve("GetInterface"));
  const LcdServerTable* table = getInterface ? getInterface(kLcdInterfaceVersion) : nullptr;
  if (table == nullptr || !isComplete(*table)) {
    platform::LogState("lcd.manager", where + (getInterface ? ": incomplete operation table"
                                                            : ": no GetInterface"));
    return kLcdServerUnavailable;  // frees the library
  }

  // Made before the layer counts as initialised: running out of memory
  // after that would leave it so with no output counting it.
  std::string loaded = where + ": loaded, init code 0000000000";
  s.table = *table;
  s.library = std::move(library);
  s.initialised = true;
  uint32_t result = s.table.init();
  loaded.resize(loaded.size() - 10);
  for (char digit : std::to_string(result)) loaded.push_back(digit);
  platform::LogState("lcd.manager", loaded);
  return result;
}

uint32_t LcdClientDeInit() {
  clientState& s = state();
  if (!s.initialised) return kLcdSuccess;
  uint32_t result = s.table.deInit();
  s.library.Free();
  s.table = LcdServerTable{};
  s.initialised = false;
  return result;
}

uint32_t LcdClientConnect(LcdConnectRecord* record) {
  return forward(&LcdServerTable::connect, record);
}

uint32_t LcdClientDisconnect(int32_t connection) {
  return forward(&LcdServerTable::disconnect, connection);
}

uint32_t LcdClientEnumerate(int32_t connection, int32_t index, LcdDeviceDescription* description) {
  return forward(&LcdServerTable::enumerate, connection, index, description);
}

uint32_t LcdClientOpen(LcdOpenRecord* record) { return forward(&LcdServerTable::open, record); }

uint32_t LcdClientClose(int32_t device) { return forward(&LcdServerTable::close, device); }

uint32_t LcdClientReadSoftButtons(int32_t device, uint32_t* buttons) {
  return forward(&LcdServerTable::readSoftButtons, device, buttons);
}

uint32_t LcdClientUpdateBitmap(int32_t device, const LcdScreenBitmap* bitmap, uint32_t priority) {
  return forward(&LcdServerTable::updateBitmap, device, bitmap, priority);
}

}  // namespace Murmurel
