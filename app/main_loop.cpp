#include "app/main_loop.h"

#include <string_view>

#include "app/configure_callback.h"
#include "app/mirror_publisher.h"
#include "app/support_address.h"
#include "platform/clock.h"
#include "platform/diagnostic_log.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

namespace {

const std::u16string kTitleSeparator = u" - ";

void cutToLimit(std::u16string& text) {
  if (text.size() > kLineLimit) text.resize(kLineLimit);
}

}  // namespace

bool hideWhenNotConnected(connectionState state) { return state == connectionState::notRunning; }

mainLoop::mainLoop(CEzLcd& lcd, const pageLayout& page, tsLink& link, tsDisplayInfo& info)
    : lcd_(lcd), page_(page), link_(link), info_(info), callbackScope_(link) {
  callbackRecord_.callback = &configureCallback;
  callbackRecord_.context = &link_;
}

void mainLoop::runPass() {
  if (lcd_.IsDeviceOpen()) {
    fillDisplayRecord();
    logConnection();
    if (info_.connected) {
      showConnected();
    } else {
      showNotConnected();
    }
    updateLines();
    lastPriority_ = alert_ ? kPriorityAlert : hide_ ? kPriorityHidden : kPriorityNormal;
    lcd_.SetPagePriority(lastPriority_);
    if (mirror_ != nullptr) publishState();
  }
  // Only the facade's first Refresh registers the callback.
  lcd_.Refresh(link_.settings.registerCallback ? &callbackRecord_ : nullptr);
  alert_ = false;
  sleepInterval();
}

void mainLoop::sleepInterval() {
  if (stopCheck_ == nullptr) {
    platform::SleepMilliseconds(interval_);
    return;
  }
  // In steps, so the time slept adds up to the interval as before.
  for (uint32_t left = interval_; left > 0;) {
    const uint32_t step = left < kStopLookMs ? left : kStopLookMs;
    platform::SleepMilliseconds(step);
    left -= step;
    if (left > 0 && stopCheck_(stopContext_)) return;
  }
}

void mainLoop::publishState() {
  const voiceSnapshot& own = link_.snapshot;
  fillMirrorState(mirrorPassFacts{info_, lines_, lastPriority_,
                                  link_.settings.showAgedSpeakers.get(), lcd_.IsKeyboardOpen(),
                                  own.micMuted, own.speakerMuted, link_.client().name(),
                                  own.membersRead ? &own.members : nullptr},
                  mirrorState_);
  mirror_->publishState(mirrorState_);
}

// The unbound library's fallback page is a state like the others; only
// its line 4 is the loop's own, as the support address is.
void mainLoop::fillDisplayRecord() {
  // With a mirror, the channel's members only while somebody reads it: a
  // pass nobody watches costs what it always did. Without one the link's
  // own choice stands (off unless its owner asks).
  if (mirror_ != nullptr) link_.channelMembersWanted = mirror_->readRecently(platform::TickCount());
  poll(link_, info_);
  if (info_.connection != connectionState::libraryNotBound) return;
  info_.eventsLine = u"Please email ";
  info_.eventsLine += supportAddress;
}

// One line per change: connected, or not with the connection text that
// says why. Comparing costs no allocation in the passes between.
void mainLoop::logConnection() {
  const bool same = loggedOnce_ && loggedConnected_ == info_.connected &&
                    (info_.connected || loggedText_ == info_.connectionText);
  if (same) return;
  loggedOnce_ = true;
  loggedConnected_ = info_.connected;
  loggedText_ = info_.connected ? std::u16string() : info_.connectionText;
  platform::LogLine(info_.connected ? std::string("TeamSpeak: connected")
                                    : "TeamSpeak: not connected: " +
                                          platform::Utf16ToUtf8(info_.connectionText));
}

void mainLoop::showConnected() {
  setVisible(page_.teamSpeakIcon, true);
  setVisible(page_.channelIcon, true);
  hide_ = false;
  interval_ = kIntervalConnected;
  // The user's own flags that the first two soft buttons toggle.
  actOnButton(0, buttonLatch_[0], &voiceClient::toggleMic);
  actOnButton(1, buttonLatch_[1], &voiceClient::toggleSpeaker);
  setVisible(page_.speakerIcon, info_.speakerCount > 0);
}

void mainLoop::showNotConnected() {
  setVisible(page_.teamSpeakIcon, false);
  setVisible(page_.channelIcon, false);
  lines_[3].clear();
  hide_ = link_.settings.hideWhenTSClosed && hideWhenNotConnected(info_.connection);
  interval_ = kIntervalNotConnected;
  setVisible(page_.speakerIcon, false);
}

// A press is acted on once, however many passes the button stays down.
void mainLoop::actOnButton(int index, bool& latch, void (voiceClient::*toggle)()) {
  if (!lcd_.IsButtonDown(index)) {
    latch = false;
    return;
  }
  if (latch) return;
  latch = true;
  (link_.client().*toggle)();
}

void mainLoop::setVisible(CLCDBase* handle, bool visible) {
  if (handle != nullptr) lcd_.SetObjectVisible(handle, visible ? TRUE : FALSE);
}

void mainLoop::updateLines() {
  if (info_.connected) {
    lines_[0] = info_.statusLine;
  } else {
    lines_[0] = kVersionString;
    lines_[0] += kTitleSeparator;
    // A library error's text is its own; a state's may have a short form.
    if (info_.connection == connectionState::libraryError) {
      lines_[0] += info_.connectionText;
    } else {
      lines_[0] += connectionStateLineOne(info_.connection);
    }
  }
  lines_[1] = info_.channelLine;
  lines_[2] = info_.speakersLine;

  // The remembered line 4 is cut to the limit, so it is compared with the
  // events line cut the same way: a long line that stays the same must
  // not count as changed in every pass and hold the alert for good.
  std::u16string_view events(info_.eventsLine);
  if (events.size() > kLineLimit) events = events.substr(0, kLineLimit);
  if (lines_[3] != events) {
    alertCounter_ = 0;
    lines_[3].assign(events);
  }
  if (!lines_[3].empty() && alertCounter_ < static_cast<int32_t>(kAlertWindow / interval_)) {
    ++alertCounter_;
    alert_ = true;
  }

  // A state shown short on line 1 says its whole sentence on line 4 while
  // nothing else stands there, and raises no alert: it is the state, not
  // news (showNotConnected empties line 4 in every such pass).
  if (!info_.connected && lines_[3].empty() &&
      !connectionStateInfo(info_.connection).lineOne.empty()) {
    lines_[3].assign(connectionStateText(info_.connection));
  }

  for (std::u16string& line : lines_) cutToLimit(line);
  for (size_t i = 0; i < lines_.size(); ++i) lcd_.SetObjectText(page_.lines[i], lines_[i].c_str());
}

}  // namespace Murmurel
