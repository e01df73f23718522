// What the mirror answers, decided in one place and without a socket: from
// the parser's reading of the request bytes, the run's identity, the page
// and the newest snapshot, to the bytes to send and what the connection
// does next. Every status the mirror sends comes from here. Pure, so it is
// tested by tables and fuzzed from request bytes to answer bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mirror/http_request.h"
#include "mirror/mirror_mailbox.h"
#include "mirror/page_assets.h"

namespace Murmurel {

struct mirrorIdentity {
  uint16_t port = 0;
  std::string token;  // hex, for presses
  std::string runId;  // hex, so a page notices a new run
  // Origins the user allowed to read /state.json and /stream
  // ("MirrorOrigins"); none by default.
  std::vector<std::string> allowedOrigins;
};

struct mirrorAnswer {
  int status = 0;
  bool stream = false;  // the bytes open an event stream that stays open
  int press = -1;       // 0 to 3: the soft button the request pressed
};

// Appends the answer's bytes to `out`. `parsed` must not be incomplete.
mirrorAnswer answerRequest(const httpParseResult& parsed, const mirrorIdentity& identity,
                           const mirrorPage& page, const mirrorSnapshot& snapshot,
                           std::string& out);
// The answer to a connection over the limit.
mirrorAnswer answerBusy(std::string& out);
// The answer to a connection of another local user: 403, nothing else.
mirrorAnswer answerOtherUser(std::string& out);

// The stream's events for what changed since `sentFrame` and `sentState`
// (sequences of the snapshot), appended to `out`: a "state" event
// (appendStateJson) and a "frame" event
// {"seq":N,"pass":P,"priority":W,"bits":"<base64>"}.
void appendStreamEvents(const mirrorSnapshot& snapshot, uint64_t& sentFrame, uint64_t& sentState,
                        std::string& out);

}  // namespace Murmurel
