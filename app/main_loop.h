// One pass of the applet's loop and the state kept from pass to pass: poll
// TeamSpeak (or show the fallback when its library is not bound), turn the
// display record into the four line texts, the icons and the page
// priority, act on the first two soft buttons, refresh the LCD and sleep.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/configure_callback.h"
#include "app/page_layout.h"
#include "lcdclient/page_priority.h"
#include "lcdui/CEzLcd.h"
#include "lcdui/configure_callback_record.h"
#include "mirror/mirror_server.h"
#include "teamspeak/display_info.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

// Sleep after a pass, in milliseconds: until the LCD was found open once,
// then after a pass that found the user connected or not.
inline constexpr uint32_t kIntervalAtStart = 100;
inline constexpr uint32_t kIntervalConnected = 50;
inline constexpr uint32_t kIntervalNotConnected = 1000;
// How long a changed line 4 raises the page, counted in passes of the
// current interval (60 connected, 3 not).
inline constexpr uint32_t kAlertWindow = 3000;
// Longest text handed to a text object: what the page shows of a line.
inline constexpr size_t kLineLimit = kVisibleLineLength;

// The hide rule, asked only in passes that are not connected while
// hideWhenTSClosed is set. The question promises to hide the page "when
// TeamSpeak is not running", so only that state hides it: a client that
// runs but is not on a server, any library error and the unbound library
// stay on the page, where the user can read what is wrong.
bool hideWhenNotConnected(connectionState state);

class mainLoop {
 public:
  // All four must outlive the loop.
  mainLoop(CEzLcd& lcd, const pageLayout& page, tsLink& link, tsDisplayInfo& info);
  mainLoop(const mainLoop&) = delete;
  mainLoop& operator=(const mainLoop&) = delete;

  // One pass, ending with the sleep of the interval.
  void runPass();
  // The browser mirror that gets each pass's state (not owned; null for
  // none). May be set between passes, also after the first.
  void setMirror(mirrorServer* mirror) { mirror_ = mirror; }
  // Asked during the interval's sleep, every kStopLookMs: true ends the
  // sleep early, so a quit request waits for no whole second-long pass.
  // Not owned; null sleeps the interval whole.
  void setStopCheck(bool (*check)(void*), void* context) {
    stopCheck_ = check;
    stopContext_ = context;
  }
  static constexpr uint32_t kStopLookMs = 100;

  uint32_t interval() const { return interval_; }
  int32_t alertCounter() const { return alertCounter_; }
  // The texts last handed to the lines (index 0 to 3); line 4 is also the
  // remembered line 4 of the alert.
  const std::u16string& lineText(size_t index) const { return lines_[index]; }
  // Whether the last pass that found the LCD open raised or hid the page.
  bool alerted() const { return lastPriority_ == kPriorityAlert; }
  uint32_t lastPriority() const { return lastPriority_; }

 private:
  void fillDisplayRecord();
  void showConnected();
  void showNotConnected();
  void actOnButton(int index, bool& latch, void (voiceClient::*toggle)());
  void setVisible(CLCDBase* handle, bool visible);
  void updateLines();
  void publishState();
  void logConnection();
  void sleepInterval();

  CEzLcd& lcd_;
  const pageLayout page_;
  tsLink& link_;
  tsDisplayInfo& info_;
  configureCallbackRecord callbackRecord_;
  // The callback reaches link_ only while the loop lives; the loop's end
  // waits for a call in flight.
  configureCallbackScope callbackScope_;

  uint32_t interval_ = kIntervalAtStart;
  int32_t alertCounter_ = 0;
  bool alert_ = false;
  bool hide_ = false;
  bool buttonLatch_[2] = {false, false};
  std::array<std::u16string, 4> lines_;
  uint32_t lastPriority_ = kPriorityNormal;
  mirrorServer* mirror_ = nullptr;
  bool (*stopCheck_)(void*) = nullptr;
  void* stopContext_ = nullptr;
  // Refilled in place every pass, so the mirror costs the pass no
  // allocation; `client` is the voice client the poll reads.
  mirrorState mirrorState_;
  // What the diagnostic log last heard of the TeamSpeak connection.
  bool loggedOnce_ = false;
  bool loggedConnected_ = false;
  std::u16string loggedText_;
};

}  // namespace Murmurel
