// A strict reader of one HTTP/1.x request head, for the browser mirror.
// Only what the mirror needs is kept; anything unusual is refused rather
// than guessed at: no folded or bare-LF lines, no chunked bodies, no
// duplicate Host, no bodies beyond a few bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Murmurel {

inline constexpr size_t kMaxRequestHead = 4096;
inline constexpr size_t kMaxHeaderLines = 32;
inline constexpr size_t kMaxRequestBody = 64;

struct httpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // the target up to '?', starting with '/'
  std::string query;   // after '?', without it; may be empty
  std::string host;
  std::optional<std::string> origin;
  std::optional<std::string> token;  // the X-Murmurel-Token header
  size_t contentLength = 0;
};

enum class httpParseStatus {
  incomplete,  // more bytes may make it whole
  complete,    // `request` and `consumed` (head and body) are set
  malformed,      // 400
  headTooLarge,   // 431: the head is over kMaxRequestHead bytes or kMaxHeaderLines lines
  bodyTooLarge,   // 413: the announced body is over kMaxRequestBody bytes
};

struct httpParseResult {
  httpParseStatus status = httpParseStatus::incomplete;
  httpRequest request;
  size_t consumed = 0;
};

// Reads the request at the start of `bytes`. Pure: the same bytes give the
// same answer, so a connection can call it again as bytes arrive.
httpParseResult parseHttpRequest(std::string_view bytes);

// ASCII case-insensitive comparison, as header names and host names compare.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace Murmurel
