/*
 * Turns a parser result into response bytes in `out` and a small record that tells the caller
 * whether the connection becomes a stream and which button was pressed. Parser failures are
 * refused before routing, so the router is asked only about complete requests. After a stream
 * answer, appendStreamEvents supplies the events; the caller keeps the two sent sequences between
 * its calls, as no state is held here.
 */
#include "mirror/mirror_answer.h"

#include "mirror/request_router.h"
#include "mirror/response_writer.h"

namespace Murmurel {

namespace {

constexpr char kPlainText[] = "text/plain; charset=utf-8";

mirrorAnswer refusal(int status, std::string& out) {
  std::string body = reasonOf(status);
  body += '\n';
  writeResponse(out, status, kPlainText, body);
  // `stream` stays false and `press` stays -1, so a refusal never opens a stream or reports a
  // button.
  mirrorAnswer answer;
  answer.status = status;
  return answer;
}

mirrorAnswer served(int status, const char* type, const std::string& body, std::string& out,
                    const std::string& corsOrigin = {}) {
  writeResponse(out, status, type, body, corsOrigin);
  mirrorAnswer answer;
  answer.status = status;
  return answer;
}

}  // namespace

mirrorAnswer answerRequest(const httpParseResult& parsed, const mirrorIdentity& identity,
                           const mirrorPage& page, const mirrorSnapshot& snapshot,
                           std::string& out) {
  switch (parsed.status) {
    case httpParseStatus::incomplete:
    case httpParseStatus::malformed:
      return refusal(400, out);
    case httpParseStatus::headTooLarge:
      return refusal(431, out);
    case httpParseStatus::bodyTooLarge:
      return refusal(413, out);
    case httpParseStatus::complete:
      break;
  }
  const routeDecision decision =
      routeRequest(parsed.request,
                   routerIdentity{identity.port, identity.token, &identity.allowedOrigins});
  switch (decision.route) {
    case mirrorRoute::page:
      return served(200, "text/html; charset=utf-8", page.html, out);
    case mirrorRoute::script:
      return served(200, "text/javascript; charset=utf-8", page.script, out);
    case mirrorRoute::style:
      return served(200, "text/css; charset=utf-8", page.style, out);
    case mirrorRoute::channelPage:
      return served(200, "text/html; charset=utf-8", page.channelHtml, out);
    case mirrorRoute::channelScript:
      return served(200, "text/javascript; charset=utf-8", page.channelScript, out);
    case mirrorRoute::channelStyle:
      return served(200, "text/css; charset=utf-8", page.channelStyle, out);
    case mirrorRoute::favicon:
      return served(200, "image/x-icon", page.favicon, out);
    // Only this route and the stream pass on the router's corsOrigin; the page assets go out with
    // the empty default.
    case mirrorRoute::state: {
      std::string body;
      appendStateJson(body, snapshot.state, snapshot.pass, snapshot.frameSequence);
      return served(200, "application/json; charset=utf-8", body, out, decision.corsOrigin);
    }
    case mirrorRoute::press: {
      writeResponse(out, 204, {}, {});
      mirrorAnswer answer;
      answer.status = 204;
      // The press is only reported here; acting on it is left to the caller.
      answer.press = decision.button;
      return answer;
    }
    case mirrorRoute::stream: {
      // Only the head is written, so the first events need a later appendStreamEvents call.
      writeStreamHead(out, identity.runId, decision.corsOrigin);
      mirrorAnswer answer;
      answer.status = 200;
      answer.stream = true;
      return answer;
    }
    case mirrorRoute::refused:
      break;
  }
  return refusal(decision.status, out);
}

mirrorAnswer answerBusy(std::string& out) { return refusal(503, out); }

mirrorAnswer answerOtherUser(std::string& out) { return refusal(403, out); }

void appendStreamEvents(const mirrorSnapshot& snapshot, uint64_t& sentFrame, uint64_t& sentState,
                        std::string& out) {
  // Sequence 0 means there is nothing to send yet. The test is for difference, not order, so
  // skipped snapshots are not made up for: with sentState 5 and stateSequence 8, one event goes
  // out and the mark becomes 8.
  if (snapshot.stateSequence != 0 && snapshot.stateSequence != sentState) {
    sentState = snapshot.stateSequence;
    out += "event: state\ndata: ";
    appendStateJson(out, snapshot.state, snapshot.statePass, snapshot.frameSequence);
    // The blank line ends the event; without it the browser would go on collecting fields and not
    // deliver it.
    out += "\n\n";
  }
  if (snapshot.frameSequence != 0 && snapshot.frameSequence != sentFrame) {
    sentFrame = snapshot.frameSequence;
    out += "event: frame\ndata: {\"seq\":";
    out += std::to_string(snapshot.frameSequence);
    out += ",\"pass\":";
    out += std::to_string(snapshot.framePass);
    out += ",\"priority\":";
    out += std::to_string(snapshot.priority);
    out += ",\"bits\":\"";
    // Base64 has no quotes, backslashes or line breaks, so it can stand in the JSON string
    // unescaped. A frame of 160 x 43 bits is 860 bytes, which become 1148 characters.
    out += base64Encode(snapshot.frame.data(), snapshot.frame.size());
    out += "\"}\n\n";
  }
}

}  // namespace Murmurel
