// What the ClientQuery client shows now, made on its connection thread
// whenever the session's model changed and handed to the pass through the
// mailbox. The names are UTF-16 already (the session converts them where
// they arrive), so the pass converts nothing; each person carries the
// version of its name, so a roster slot made from an unchanged person
// keeps its name without a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teamspeak/clients/ts3/cq_session.h"
#include "teamspeak/voice_client.h"

namespace Murmurel {

struct cqPerson {
  int32_t clid = 0;
  int32_t cid = 0;
  uint32_t nameVersion = 0;
  std::u16string name;
  bool talking = false;
  bool inputMuted = false;
  bool outputMuted = false;
  bool away = false;
};

struct cqView {
  // Unique in the client's life for every view published: a roster built
  // from one view is kept while the views that follow carry the same.
  uint64_t serial = 0;
  connectionState connection = connectionState::notRunning;
  // The session is on its tab (status ready): the rest is filled.
  bool connected = false;
  bool serverNameKnown = false;
  // The session's rosterStart (roster_start.h).
  uint64_t rosterStart = 0;
  std::u16string serverName;
  std::u16string channelName;
  std::u16string ownName;
  bool speaking = false;
  bool micMuted = false;
  bool speakerMuted = false;
  bool away = false;
  bool commander = false;
  bool recording = false;
  int32_t myCid = 0;
  int32_t myClid = 0;
  // Everybody in ascending client id, the user included.
  std::vector<cqPerson> everyone;
  std::size_t everyoneCount = 0;
  // Who speaks, the user not among them, in the order they arrived.
  std::vector<std::u16string> speakers;
  std::size_t speakerCount = 0;
};

// A new view serial, unique in the process.
uint64_t nextViewSerial();
// The view of a session whose tab is read (status ready), reusing the
// view's storage; connection and serial are the caller's.
void fillView(const cqSession& session, cqView& view);
// The snapshot from a view: the rosters made again only when the view is
// another than the one they were made from.
void fillSnapshot(const cqView& view, const voiceRequest& request, voiceSnapshot& snapshot);
// Both in one (the fuzzer's short way from a session to the page).
void fillFromSession(const cqSession& session, const voiceRequest& request,
                     voiceSnapshot& snapshot);

}  // namespace Murmurel
