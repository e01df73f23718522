// The keyboard LCD as seen through the LCD manager: a list of pages of which
// one is shown, the connection and the open device kept alive by retrying
// at every Update, one frame sent per Draw with the active page's priority,
// and the soft buttons read after each sent frame and turned into
// button-down and button-up events for the active page. Main thread only,
// except the process-wide count of initialised outputs, which is atomic.
#pragma once

#include <cstdint>
#include <vector>

#include "lcdclient/LcdRecords.h"
#include "lcdclient/page_priority.h"
#include "lcdui/CLCDManager.h"
#include "lcdui/frame_output.h"

namespace Murmurel {

class CLCDOutput : public CLCDManager {
 public:
  CLCDOutput() = default;
  // Forgets the pages without deleting them. Does not shut down: the owner
  // calls Shutdown first.
  ~CLCDOutput() override;

  // Initialize(nullptr).
  HRESULT Initialize() override;
  // Initialises this output's own surface and every page, and the client
  // layer when this is the first initialised output of the process. With a
  // record, all six words of it are what connect will receive; without,
  // the name is "My App" and the flags 0. S_OK, or E_FAIL when the client
  // layer cannot be initialised. Does not connect; the first Update does.
  HRESULT Initialize(const LcdConnectRecord* record);
  // Closes the device and the connection, and de-initialises the client
  // layer when this was the last initialised output. Only an output whose
  // Initialize succeeded takes part in that count, so a Shutdown after a
  // failed or missing Initialize (the facade does that) changes nothing
  // there, and a second Shutdown neither.
  void Shutdown() override;

  // Renders the active page and, while a device is open, sends it with the
  // priority and reads the buttons. Without an active page it sends its own,
  // never drawn and so dark, surface with priority 0. Always S_OK.
  HRESULT Draw() override;
  // Advances the active page, replaces it when it has expired, and makes
  // one attempt to connect and open a device while none is open.
  void Update(uint32_t timestamp) override;
  // Forwarded to the active page; dropped when there is none.
  void OnSoftButtonDown(uint32_t buttonMask) override;
  void OnSoftButtonUp(uint32_t buttonMask) override;

  // UnlockPage(): an expired page is replaced even when locked.
  virtual void OnPageExpired();
  // Each ignores the client layer's result and forgets the handle.
  virtual void CloseDevice();
  virtual void Disconnect();

  // Appended in order, duplicates included; the pages are not owned.
  void AddPage(CLCDManager* page);
  // Both do nothing while a page is locked, even for another page.
  void ActivatePage(CLCDManager* page);
  void LockPage(CLCDManager* page);
  // Unlocks and leaves no page active.
  void UnlockPage();
  // Sent unchanged with every frame of the active page.
  void SetPriority(uint32_t priorityWord);
  BOOL IsOpened();
  // The active page's record, or this output's own when none is active;
  // null when that surface has none.
  LcdScreenBitmap* GetScreenBitmap();

  // Another output beside the LCD manager (not owned; it outlives this
  // output). While one is open, every Draw hands it the frame with its
  // priority and reads its buttons together with the keyboard's, device or
  // not. With none attached nothing changes.
  void AttachFrameOutput(LcdFrameOutput* extra);
  bool HasOpenFrameOutput() const;

 protected:
  void OpenDevice();
  void PollSoftButtons();
  void DispatchButtonEdge(uint32_t newWord, uint32_t buttonMask);
  void HandleClientError(uint32_t code);
  void CloseAndDisconnect();

  CLCDManager* activePage = nullptr;
  std::vector<CLCDManager*> pages;
  int32_t connection = kLcdNoHandle;
  int32_t device = kLcdNoHandle;
  uint32_t priority = kPriorityNormal;
  BOOL pageLocked = FALSE;
  uint32_t buttonState = 0;
  LcdConnectRecord connectRecord{};
  std::vector<LcdFrameOutput*> frameOutputs;

 private:
  // Whether this output is one of the initialised outputs the shared count
  // holds: set by a successful Initialize, cleared by Shutdown. It keeps the
  // count from going below zero when Shutdown runs without a successful
  // Initialize, and from counting one output twice.
  bool counted = false;
};

}  // namespace Murmurel
