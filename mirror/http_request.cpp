/*
 * Parses one HTTP request from the front of a byte buffer into its method, path, query and the
 * headers the mirror reads. No state is kept between calls: after incomplete, the caller comes
 * again with the same bytes and more behind them, and the parse starts over. The head is checked
 * for size and line ends before it is split into lines, and the first error ends the parse. On
 * complete, consumed covers head and body, so the bytes after it belong to whatever follows.
 */
#include "mirror/http_request.h"

#include <algorithm>

#include "mirror/page_facts.h"

namespace Murmurel {

namespace {

// Letters, digits and the punctuation HTTP allows in a token. Space and colon are absent, which is
// what makes a header line such as "Host : x" fail.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// Visible ASCII only: no spaces, controls or bytes above 0x7E in a target.
bool isTargetChar(char c) { return c > 0x20 && c < 0x7F && c != '#'; }

// Field values: visible ASCII, spaces and tabs. Bytes above 0x7F are
// refused too: none of the headers the mirror reads needs them.
bool isValueChar(char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); }

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parseLength(std::string_view text, size_t& length) {
  // Six digits keep the value at 999999 or less, so the sum below cannot overflow; leading zeros
  // count, so "0000012" is refused.
  if (text.empty() || text.size() > 6) return false;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  length = value;
  return true;
}

// Starts from a fresh result, so nothing read before the error goes out with it.
httpParseResult fail(httpParseStatus status) {
  httpParseResult result;
  result.status = status;
  return result;
}

bool parseRequestLine(std::string_view line, httpRequest& request) {
  size_t firstSpace = line.find(' ');
  if (firstSpace == std::string_view::npos) return false;
  size_t secondSpace = line.find(' ', firstSpace + 1);
  if (secondSpace == std::string_view::npos) return false;
  std::string_view method = line.substr(0, firstSpace);
  std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  // Takes all that is left, so a third space lands here and fails the comparison: "GET /a b
  // HTTP/1.1" gives "b HTTP/1.1".
  std::string_view version = line.substr(secondSpace + 1);
  if (!isToken(method) || method.size() > 16) return false;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
  if (target.empty() || target.front() != '/') return false;
  for (char c : target) {
    if (!isTargetChar(c)) return false;
  }
  // The first question mark splits: "/a?b=1?c" gives the path "/a" and the query "b=1?c". Percent
  // escapes stay as sent.
  size_t question = target.find('?');
  request.method.assign(method);
  request.path.assign(target.substr(0, question));
  if (question != std::string_view::npos) request.query.assign(target.substr(question + 1));
  return true;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters alone, 32 being the distance from 'A' to 'a', so the locale has no
    // influence.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

httpParseResult parseHttpRequest(std::string_view bytes) {
  size_t headEnd = bytes.find("\r\n\r\n");
  // A bare LF in the head is refused at once, not waited on, and before
  // anything else, so the verdict is the same however the bytes arrive.
  const size_t scanned = std::min(headEnd == std::string_view::npos ? bytes.size() : headEnd + 4,
                                  kMaxRequestHead);
  // Ends at the blank line, so a bare LF in the body does not count, and at the size limit, past
  // which the head is refused anyway.
  for (size_t i = 0; i < scanned; ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
      return fail(httpParseStatus::malformed);
    }
  }
  if (headEnd == std::string_view::npos) {
    // Once the limit is reached without a blank line, more bytes cannot help, so the answer is no
    // longer incomplete.
    return fail(bytes.size() >= kMaxRequestHead ? httpParseStatus::headTooLarge
                                                : httpParseStatus::incomplete);
  }
  if (headEnd + 4 > kMaxRequestHead) return fail(httpParseStatus::headTooLarge);

  // Keeps the CR LF of the last line, so the search in the loop finds an end for every line.
  std::string_view head = bytes.substr(0, headEnd + 2);
  httpParseResult result;
  httpRequest& request = result.request;
  bool sawHost = false;
  bool sawLength = false;
  size_t lines = 0;
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    std::string_view line = head.substr(at, end - at);
    at = end + 2;
    // The split is at CR LF pairs, so a lone CR would otherwise stay inside the line.
    for (char c : line) {
      if (c == '\r' || c == '\n' || c == '\0') return fail(httpParseStatus::malformed);
    }
    if (lines == 0) {
      if (!parseRequestLine(line, request)) return fail(httpParseStatus::malformed);
      ++lines;
      continue;
    }
    // The request line counted as one, so exactly kMaxHeaderLines headers pass and the next one
    // fails.
    if (++lines > kMaxHeaderLines + 1) return fail(httpParseStatus::headTooLarge);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fail(httpParseStatus::malformed);
    // A space before the colon or at the start (a folded line) is refused.
    std::string_view name = line.substr(0, colon);
    if (!isToken(name)) return fail(httpParseStatus::malformed);
    std::string_view rawValue = line.substr(colon + 1);
    for (char c : rawValue) {
      if (!isValueChar(c)) return fail(httpParseStatus::malformed);
    }
    std::string_view value = trimSpaces(rawValue);
    if (equalsIgnoringCase(name, "Host")) {
      if (sawHost || value.empty()) return fail(httpParseStatus::malformed);
      sawHost = true;
      request.host.assign(value);
    } else if (equalsIgnoringCase(name, "Origin")) {
      // A repeated header is refused instead of picking one of the values. An empty value still
      // counts as present, unlike a header that was not sent.
      if (request.origin) return fail(httpParseStatus::malformed);
      request.origin = std::string(value);
    } else if (equalsIgnoringCase(name, kTokenHeader)) {
      if (request.token) return fail(httpParseStatus::malformed);
      request.token = std::string(value);
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      size_t length = 0;
      // The separate flag is needed because a length of 0 looks the same as none: "Content-Length:
      // 0" sent twice must fail too.
      if (sawLength || !parseLength(value, length)) return fail(httpParseStatus::malformed);
      sawLength = true;
      // Judged by the announced length, before the body has to arrive.
      if (length > kMaxRequestBody) return fail(httpParseStatus::bodyTooLarge);
      request.contentLength = length;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      // Chunked bodies are never needed here, and mixing them with a
      // length is how requests get smuggled.
      return fail(httpParseStatus::malformed);
    }
  }
  if (!sawHost) return fail(httpParseStatus::malformed);
  // With headEnd at 40 and a length of 5 the total is 49: 47 bytes are incomplete, while of 60
  // bytes 49 are consumed and 11 remain.
  size_t total = headEnd + 4 + request.contentLength;
  if (bytes.size() < total) return fail(httpParseStatus::incomplete);
  result.status = httpParseStatus::complete;
  result.consumed = total;
  return result;
}

}  // namespace Murmurel
