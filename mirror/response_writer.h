// Bytes of the mirror's answers: a status line with the headers every
// answer carries, a whole response, the head of an event stream and its
// events. Each appends to a string the caller keeps, so a connection
// reuses its buffer.
#pragma once

#include <string>
#include <string_view>

namespace Murmurel {

// The reason phrase of each status the mirror answers with.
const char* reasonOf(int status);

// A whole answer; `type` empty for none (204). Only 405 adds Allow.
// `corsOrigin`, when not empty, is granted CORS permission to read it.
void writeResponse(std::string& out, int status, std::string_view type, std::string_view body,
                   std::string_view corsOrigin = {});
// The head of an event stream, its retry hint and the hello event.
void writeStreamHead(std::string& out, std::string_view runId, std::string_view corsOrigin = {});
// Access-Control-Allow-Origin for `corsOrigin` (nothing when empty).
void writeCorsHeaders(std::string& out, std::string_view corsOrigin);
// One event; `data` is one line (JSON without raw line breaks).
void writeEvent(std::string& out, std::string_view name, std::string_view data);
// A comment line that keeps a quiet stream from looking dead.
void writeKeepAlive(std::string& out);

}  // namespace Murmurel
