/*
 * Builds and checks the opening heads of both ends as plain strings, leaving reads and writes to
 * the caller. A receiver calls headSize on its buffered bytes until it reports a size or
 * kHeadTooLong, then passes that head to readClientRequest or checkServerAnswer. Both run
 * parseHead first and then look fields up by name in any case. The two ends meet in acceptFor:
 * serverAnswer sends its result, and checkServerAnswer computes it again from the client's key.
 */
#include "websocket/handshake.h"

#include <array>
#include <vector>

#include "platform/random.h"
#include "websocket/base64.h"
#include "websocket/sha1.h"

namespace Murmurel::ws {

namespace {

// The protocol fixes this text, so both ends must hash the same 36 characters after the key or the
// accept values differ.
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Folds ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// True when the comma-separated list holds `token`, in any case.
bool listHolds(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    // With no comma left, substr(0, npos) takes the whole rest. For "keep-alive, Upgrade" the
    // second item is " Upgrade", which matches only after trim.
    if (sameWord(trim(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The start line and fields are views into the text given to parseHead, so that text must outlive
// this object. The string from value() is a copy.
struct head {
  std::string_view startLine;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  bool ok = false;

  // The field's value; several fields of one name are joined as a list.
  std::string value(std::string_view name, int* count = nullptr) const {
    std::string joined;
    int seen = 0;
    for (const auto& field : fields) {
      if (!sameWord(field.first, name)) continue;
      if (seen++ > 0) joined += ',';
      joined.append(field.second.data(), field.second.size());
    }
    // The count tells a missing field from an empty one, since both give an empty string.
    if (count != nullptr) *count = seen;
    return joined;
  }
};

head parseHead(std::string_view text) {
  head parsed;
  size_t end = text.find("\r\n");
  if (end == std::string_view::npos) return parsed;
  parsed.startLine = text.substr(0, end);
  text.remove_prefix(end + 2);
  while (!text.empty()) {
    end = text.find("\r\n");
    if (end == std::string_view::npos) return parsed;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    // Only the blank line sets ok. Each other return leaves it false, even when some fields were
    // already stored.
    if (line.empty()) {
      parsed.ok = true;
      return parsed;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return parsed;
    std::string_view name = line.substr(0, colon);
    for (char c : name) {
      // Refuses a space before the colon, as in "Host : x". Bytes above 127 fail too: they are
      // negative where char is signed and at least 127 where it is not.
      if (c <= ' ' || c >= 127) return parsed;
    }
    std::string_view value = trim(line.substr(colon + 1));
    for (char c : value) {
      // Lines are split at the pair "\r\n" only, so a lone CR or LF could still sit inside a
      // value.
      if (c == '\r' || c == '\n' || c == '\0') return parsed;
    }
    parsed.fields.emplace_back(name, value);
  }
  return parsed;
}

}  // namespace

std::string acceptFor(std::string_view key) {
  sha1 hash;
  hash.update(key);
  hash.update(kGuid);
  sha1Digest digest = hash.finish();
  return base64Encode(digest.data(), digest.size());
}

std::string makeKey() {
  std::array<uint8_t, 16> bytes{};
  if (!platform::SecureRandomBytes(bytes.data(), bytes.size())) return {};
  return base64Encode(bytes.data(), bytes.size());
}

std::string clientRequest(std::string_view host, uint16_t port, std::string_view path,
                          std::string_view key) {
  std::string request = "GET ";
  request.append(path.data(), path.size());
  request += " HTTP/1.1\r\nHost: ";
  request.append(host.data(), host.size());
  request += ':' + std::to_string(port);
  request += "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
  request.append(key.data(), key.size());
  request += "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  return request;
}

size_t headSize(std::string_view bytes) {
  // The blank line must end within the first 8192 bytes. A head of exactly 8192 passes; with 8192
  // or more bytes and no end in that window the answer is kHeadTooLong.
  size_t end = bytes.substr(0, kMaxHeadSize).find("\r\n\r\n");
  if (end != std::string_view::npos) return end + 4;
  return bytes.size() >= kMaxHeadSize ? kHeadTooLong : 0;
}

std::string checkServerAnswer(std::string_view text, std::string_view key) {
  head parsed = parseHead(text);
  if (!parsed.ok) return "answer head malformed";
  std::string_view status = parsed.startLine;
  // The second substr runs only when the first nine characters matched, so position 9 is never
  // past the end, which would throw.
  if (status.substr(0, 9) != "HTTP/1.1 " || status.substr(9, 3) != "101") {
    return "answer is not 101 Switching Protocols";
  }
  if (!sameWord(parsed.value("Upgrade"), "websocket")) return "answer without Upgrade: websocket";
  if (!listHolds(parsed.value("Connection"), "upgrade")) return "answer without Connection: upgrade";
  int accepts = 0;
  std::string accept = parsed.value("Sec-WebSocket-Accept", &accepts);
  // Base64 is case-sensitive, so this is an exact comparison, unlike sameWord. Two accept fields
  // fail by count.
  if (accepts != 1 || accept != acceptFor(key)) return "Sec-WebSocket-Accept does not match";
  int extensions = 0, protocols = 0;
  // Only the counts matter here, so a field with an empty value is refused as well.
  parsed.value("Sec-WebSocket-Extensions", &extensions);
  parsed.value("Sec-WebSocket-Protocol", &protocols);
  if (extensions > 0) return "answer names an extension we did not ask for";
  if (protocols > 0) return "answer names a subprotocol we did not ask for";
  return {};
}

clientHello readClientRequest(std::string_view text, std::string& error) {
  clientHello hello;
  error.clear();
  head parsed = parseHead(text);
  if (!parsed.ok) {
    error = "request head malformed";
    return hello;
  }
  std::string_view line = parsed.startLine;
  size_t space = line.find(' ');
  size_t last = line.rfind(' ');
  // For "GET /chat HTTP/1.1" the first space is at 3 and the last at 9, giving the path "/chat".
  // "GET HTTP/1.1" has one space, so both positions are equal and it is refused.
  if (line.substr(0, 4) != "GET " || space == last || line.substr(last + 1) != "HTTP/1.1") {
    error = "not a GET of HTTP/1.1";
    return hello;
  }
  hello.path = std::string(line.substr(space + 1, last - space - 1));
  int hosts = 0;
  hello.host = parsed.value("Host", &hosts);
  if (hosts != 1) {
    error = "request without exactly one Host";
    return hello;
  }
  if (!listHolds(parsed.value("Upgrade"), "websocket") ||
      !listHolds(parsed.value("Connection"), "upgrade")) {
    error = "request is not a WebSocket upgrade";
    return hello;
  }
  if (parsed.value("Sec-WebSocket-Version") != "13") {
    error = "WebSocket version is not 13";
    return hello;
  }
  int keys = 0;
  hello.key = parsed.value("Sec-WebSocket-Key", &keys);
  // The key is decoded only to check its length; acceptFor hashes the base64 text itself.
  auto decoded = base64Decode(hello.key);
  if (keys != 1 || !decoded || decoded->size() != 16) {
    error = "Sec-WebSocket-Key is not 16 bytes in base64";
    return hello;
  }
  return hello;
}

std::string serverAnswer(std::string_view key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         acceptFor(key) + "\r\n\r\n";
}

}  // namespace Murmurel::ws
