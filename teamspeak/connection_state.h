// Where a voice client stands with us, in one vocabulary for every client,
// and the one table of what the page says for each state. A client names
// its state; the poll turns it into the text of line 1. A new column of
// the table (a shorter line-1 text, a sentence for line 4) is one more
// field in connectionStateRow and one more value in each row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Murmurel {

enum class connectionState : uint8_t {
  // On a server, and everything the page needs was read.
  connected,
  // Nothing that speaks the client's interface answers: the client does
  // not run. The only state the hide rule hides.
  notRunning,
  // The client runs but is on no server.
  disconnected,
  // TeamSpeak 2's library failed a call with an error text of its own,
  // which the snapshot carries (voiceSnapshot::libraryErrorText).
  libraryError,
  // TeamSpeak 2's library is not bound and no other client answers: the
  // page shows its fallback.
  libraryNotBound,
  // A client answers and the greeting is under way.
  connecting,
  // ClientQuery wants its key, or refused the one it got.
  keyMissing,
  keyRefused,
  // Remote Apps asks the user to allow us, or the user refused.
  waitingApproval,
  notAllowed,
  // Remote Apps broke the protocol or sent more than we take.
  protocolFault,
  // The system refused the client its connection thread: nothing is
  // followed this run (the log says which client).
  notStarted,
  // What listens on the client's port is another user's program: it gets
  // no key and no request, and the client looks again later.
  otherUsersPort,
};

struct connectionStateRow {
  connectionState state;
  // Line 1 after the version string and " - " while not connected, and
  // the whole sentence wherever one is said (the tooltip, the
  // notification, the log). Empty for libraryError, whose text is the
  // library's own.
  std::u16string_view text;
  // Where `text` does not fit line 1 after the version string (150
  // pixels): a short form for line 1, and `text` stands on line 4 (160
  // pixels). Empty: line 1 shows `text`. TeamSpeak 2's texts are the
  // page's of old and keep their place, fitting or not.
  std::u16string_view lineOne;
};

// One row per state, in the enum's order (checked below).
inline constexpr std::array<connectionStateRow, 13> kConnectionStateRows{{
    {connectionState::connected, u"Connected", u""},
    {connectionState::notRunning, u"TS Not Running", u""},
    {connectionState::disconnected, u"Disconnected", u""},
    {connectionState::libraryError, u"", u""},
    {connectionState::libraryNotBound, u"TSremote.dll error", u""},
    {connectionState::connecting, u"Connecting", u""},
    {connectionState::keyMissing, u"ClientQuery key needed", u"Key needed"},
    {connectionState::keyRefused, u"ClientQuery key refused", u"Key refused"},
    {connectionState::waitingApproval, u"Allow Murmurel in TeamSpeak", u"Allow in TS"},
    {connectionState::notAllowed, u"Murmurel not allowed in TS", u"Not allowed"},
    {connectionState::protocolFault, u"TS Remote Apps error", u"Link error"},
    {connectionState::notStarted, u"TS link not started", u"Not started"},
    {connectionState::otherUsersPort, u"Port taken by another user", u"Port taken"},
}};

namespace connectionStateDetail {
constexpr bool rowsInEnumOrder() {
  for (std::size_t i = 0; i < kConnectionStateRows.size(); ++i) {
    if (static_cast<std::size_t>(kConnectionStateRows[i].state) != i) return false;
  }
  return static_cast<std::size_t>(connectionState::otherUsersPort) + 1 == kConnectionStateRows.size();
}
}  // namespace connectionStateDetail
static_assert(connectionStateDetail::rowsInEnumOrder(),
              "one row per connection state, in the enum's order");

constexpr const connectionStateRow& connectionStateInfo(connectionState state) {
  return kConnectionStateRows[static_cast<std::size_t>(state)];
}

// The state's text (empty for libraryError).
constexpr std::u16string_view connectionStateText(connectionState state) {
  return connectionStateInfo(state).text;
}

// Line 1's text after the version string: the short form where there is
// one, else the text.
constexpr std::u16string_view connectionStateLineOne(connectionState state) {
  return connectionStateInfo(state).lineOne.empty() ? connectionStateInfo(state).text
                                                    : connectionStateInfo(state).lineOne;
}

// A client's state with the text that only TeamSpeak 2's library can
// give: what a snapshot and each library call carry.
struct connectionStatus {
  connectionState state = connectionState::notRunning;
  // The library's own error text; meaningful only for libraryError.
  std::u16string errorText;

  void set(connectionState to) { state = to; }
  void setLibraryError(std::u16string_view text) {
    state = connectionState::libraryError;
    errorText.assign(text);
  }
  // What line 1 shows after the version string.
  std::u16string_view text() const {
    return state == connectionState::libraryError ? std::u16string_view(errorText)
                                                  : connectionStateText(state);
  }
};

}  // namespace Murmurel
