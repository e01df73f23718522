#include "lcdui/CLCDOutput.h"

#include <atomic>
#include <string>

#include "lcdclient/LcdClient.h"
#include "platform/diagnostic_log.h"

namespace Murmurel {

namespace {

// Initialised outputs of the process: the first initialises the client
// layer, the last to shut down de-initialises it.
std::atomic<int32_t> initialisedOutputs{0};

constexpr uint32_t kNoActivePagePriority = kPriorityHidden;
constexpr uint32_t kButtonMasks[] = {1, 2, 4, 8};

// Devices opened so far: a later open is a reconnect.
std::atomic<uint32_t> devicesOpened{0};

// The connection's state for the diagnostic log, which writes a line only
// when it changes: a failure repeated every pass is one line.
void logConnection(const std::string& text) { platform::LogState("lcd.connection", text); }
std::string codeText(uint32_t value) { return "code " + std::to_string(value); }

}  // namespace

CLCDOutput::~CLCDOutput() = default;

HRESULT CLCDOutput::Initialize() { return Initialize(nullptr); }

HRESULT CLCDOutput::Initialize(const LcdConnectRecord* record) {
  // The own surface is only sent while no page is active; a page without a
  // surface has no record and is simply not sent, so both results go unused.
  CLCDManager::Initialize();
  for (CLCDManager* page : pages) page->Initialize();

  if (!counted) {
    bool first = initialisedOutputs.fetch_add(1) == 0;
    uint32_t code = kLcdSuccess;
    // Out of memory in the client layer's start must not leave this output
    // counted: every later first output would then skip the start.
    try {
      if (first) code = LcdClientInit();
    } catch (...) {
      initialisedOutputs.fetch_sub(1);
      throw;
    }
    if (code != kLcdSuccess) {
      // When only the manager's own init failed the layer counts as
      // initialised: release it, or it would stay so with no output
      // initialised, and every later first output would get 1247. (A
      // manager may answer 1247 itself, so the code does not tell.)
      LcdClientDeInit();
      initialisedOutputs.fetch_sub(1);
      logConnection("LCD client not initialised: " + codeText(code) + "; the LCD stays dark");
      return E_FAIL;
    }
    counted = true;
  }

  LcdConnectRecord defaults;
  defaults.friendlyName = u"My App";
  defaults.flagA = 0;
  defaults.flagB = 0;
  defaults.configCallback = connectRecord.configCallback;
  defaults.configContext = connectRecord.configContext;
  defaults.connection = kLcdNoHandle;
  connectRecord = record != nullptr ? *record : defaults;
  return S_OK;
}

void CLCDOutput::Shutdown() {
  if (connection != kLcdNoHandle) logConnection("LCD connection closed at shutdown");
  CloseAndDisconnect();
  if (!counted) return;
  counted = false;
  if (initialisedOutputs.fetch_sub(1) == 1) LcdClientDeInit();
}

HRESULT CLCDOutput::Draw() {
  uint32_t chosenPriority = kNoActivePagePriority;
  if (activePage != nullptr) {
    activePage->Draw();
    chosenPriority = priority;
  }
  LcdScreenBitmap* record = GetScreenBitmap();
  if (record == nullptr) return S_OK;
  if (device != kLcdNoHandle) {
    HandleClientError(LcdClientUpdateBitmap(device, record, chosenPriority));
  }
  bool mirrored = false;
  for (LcdFrameOutput* extra : frameOutputs) {
    if (!extra->IsOpen()) continue;
    extra->OnFrame(*record, chosenPriority);
    mirrored = true;
  }
  // Without another output this does nothing when the send has just
  // closed the device.
  if (device != kLcdNoHandle || mirrored) PollSoftButtons();
  return S_OK;
}

void CLCDOutput::Update(uint32_t timestamp) {
  if (activePage != nullptr) activePage->Update(timestamp);
  if (activePage != nullptr && activePage->HasExpired()) {
    activePage = nullptr;
    OnPageExpired();
    for (CLCDManager* page : pages) {
      if (!page->HasExpired()) {
        ActivatePage(page);
        break;
      }
    }
  }
  if (device == kLcdNoHandle) OpenDevice();
}

void CLCDOutput::OnSoftButtonDown(uint32_t buttonMask) {
  if (activePage != nullptr) activePage->OnSoftButtonDown(buttonMask);
}

void CLCDOutput::OnSoftButtonUp(uint32_t buttonMask) {
  if (activePage != nullptr) activePage->OnSoftButtonUp(buttonMask);
}

void CLCDOutput::OnPageExpired() { UnlockPage(); }

void CLCDOutput::CloseDevice() {
  if (device == kLcdNoHandle) return;
  LcdClientClose(device);
  device = kLcdNoHandle;
}

void CLCDOutput::Disconnect() {
  if (connection == kLcdNoHandle) return;
  LcdClientDisconnect(connection);
  connection = kLcdNoHandle;
}

void CLCDOutput::AddPage(CLCDManager* page) { pages.push_back(page); }

void CLCDOutput::AttachFrameOutput(LcdFrameOutput* extra) {
  if (extra != nullptr) frameOutputs.push_back(extra);
}

bool CLCDOutput::HasOpenFrameOutput() const {
  for (const LcdFrameOutput* extra : frameOutputs) {
    if (extra->IsOpen()) return true;
  }
  return false;
}

void CLCDOutput::ActivatePage(CLCDManager* page) {
  if (!pageLocked) activePage = page;
}

void CLCDOutput::LockPage(CLCDManager* page) {
  if (pageLocked) return;
  activePage = page;
  pageLocked = TRUE;
}

void CLCDOutput::UnlockPage() {
  pageLocked = FALSE;
  activePage = nullptr;
}

void CLCDOutput::SetPriority(uint32_t priorityWord) { priority = priorityWord; }

BOOL CLCDOutput::IsOpened() { return device != kLcdNoHandle ? TRUE : FALSE; }

LcdScreenBitmap* CLCDOutput::GetScreenBitmap() {
  return activePage != nullptr ? activePage->GetScreenBitmap() : CLCDManager::GetScreenBitmap();
}

// One attempt per call; the caller's pace is the only delay between tries.
void CLCDOutput::OpenDevice() {
  if (connection == kLcdNoHandle) {
    uint32_t result = LcdClientConnect(&connectRecord);
    if (result != kLcdSuccess) {
      logConnection("LCD manager: connect failed, " + codeText(result));
      return;
    }
    connection = static_cast<int32_t>(connectRecord.connection);
    device = kLcdNoHandle;
  }

  LcdDeviceDescription description{};
  uint32_t code = LcdClientEnumerate(connection, 0, &description);
  if (code == kLcdNoMoreItems) {
    // No keyboard yet: keep the connection.
    logConnection("LCD manager: connected, no device yet (" + codeText(code) + ")");
    return;
  }
  if (code != kLcdSuccess) {
    logConnection("LCD manager: enumerate failed, " + codeText(code) + "; disconnected");
    CloseAndDisconnect();
    return;
  }

  LcdOpenRecord openRecord;
  openRecord.connection = connection;
  openRecord.index = 0;
  openRecord.reserved1 = 0;
  openRecord.reserved2 = 0;
  openRecord.device = 0;
  uint32_t opened = LcdClientOpen(&openRecord);
  if (opened != kLcdSuccess) {
    logConnection("LCD device: open failed, " + codeText(opened));
    return;
  }
  device = openRecord.device;
  buttonState = 0;
  logConnection(devicesOpened.fetch_add(1) == 0 ? "LCD device open"
                                                : "LCD device open again (reconnected)");
}

void CLCDOutput::PollSoftButtons() {
  uint32_t mirroredWord = 0;
  bool mirrored = false;
  for (LcdFrameOutput* extra : frameOutputs) {
    if (!extra->IsOpen()) continue;
    mirroredWord |= extra->ReadSoftButtons();
    mirrored = true;
  }
  if (device == kLcdNoHandle && !mirrored) return;
  // A failed read still counts with whatever it left in the word, so a
  // read that fails and leaves 0 releases every button.
  uint32_t word = 0;
  if (device != kLcdNoHandle) {
    uint32_t code = LcdClientReadSoftButtons(device, &word);
    if (code != kLcdSuccess) HandleClientError(code);
  }
  // A button held on either output is down, as two keyboards would be.
  word |= mirroredWord;
  if (word == buttonState) return;
  for (uint32_t mask : kButtonMasks) DispatchButtonEdge(word, mask);
  // All 32 bits, so a change outside the four buttons is kept but silent.
  buttonState = word;
}

void CLCDOutput::DispatchButtonEdge(uint32_t newWord, uint32_t buttonMask) {
  bool wasDown = (buttonState & buttonMask) != 0;
  bool isDown = (newWord & buttonMask) != 0;
  if (wasDown && !isDown) OnSoftButtonUp(buttonMask);
  if (!wasDown && isDown) OnSoftButtonDown(buttonMask);
}

void CLCDOutput::HandleClientError(uint32_t code) {
  if (code == kLcdSuccess) return;
  // The keyboard is gone but the manager is still there: reopen later over
  // the same connection. Anything else rebuilds from connect onwards.
  if (code == kLcdDeviceNotConnected) {
    logConnection("LCD device gone (" + codeText(code) + "): closed, reconnecting");
  } else {
    logConnection("LCD device failed (" + codeText(code) + "): disconnected, reconnecting");
  }
  CloseDevice();
  if (code != kLcdDeviceNotConnected) Disconnect();
}

void CLCDOutput::CloseAndDisconnect() {
  CloseDevice();
  Disconnect();
}

}  // namespace Murmurel
