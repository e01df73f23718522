#include "mirror/mirror_state.h"

namespace Murmurel {

namespace {

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void appendList(std::string& out, const char* name, const std::u16string* texts, size_t count) {
  out += '"';
  out += name;
  out += "\":[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += jsonString(texts[i]);
  }
  out += ']';
}

}  // namespace

std::string jsonString(const std::u16string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, 0xFFFD);
    } else if (unit == '"' || unit == '\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20 || unit == 0x7F || unit == 0x2028 || unit == 0x2029) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
    } else {
      appendUtf8(out, unit);
    }
  }
  out += '"';
  return out;
}

std::string stateJson(const mirrorState& state, uint64_t frameSequence) {
  std::string out = "{\"connected\":";
  out += state.connected ? "true" : "false";
  out += ',';
  appendList(out, "lines", state.lines.data(), state.lines.size());
  out += ',';
  appendList(out, "speakers", state.speakers.data(), state.speakers.size());
  out += ',';
  appendList(out, "events", state.events.data(), state.events.size());
  out += ",\"priority\":" + std::to_string(state.priority);
  out += ",\"hidden\":";
  out += state.priority == 0 ? "true" : "false";
  out += ",\"alert\":";
  out += (state.priority & 0x80000000u) != 0 ? "true" : "false";
  out += ",\"client\":";
  out += jsonString(std::u16string(state.client.begin(), state.client.end()));
  out += ",\"frame\":" + std::to_string(frameSequence) + "}";
  return out;
}

}  // namespace Murmurel
