/*
 * Writes one pass's state as a single JSON object, appended straight to the caller's string with
 * no document built in between. appendStateJson puts the members down in a fixed order and leaves
 * free text to appendJsonString, which does all the escaping. Commas are written ahead of each
 * later member or element, so the order of the calls is what keeps the output valid.
 */
#include "mirror/mirror_state.h"

#include "mirror/page_facts.h"
#include "platform/text.h"

namespace Murmurel {

namespace {

// Starts with a comma, so it must follow another member of an open object. The name goes out
// unescaped and has to be a plain literal.
void appendBool(std::string& out, const char* name, bool value) {
  out += ",\"";
  out += name;
  out += "\":";
  out += value ? "true" : "false";
}

void appendList(std::string& out, const char* name, const std::u16string* texts, size_t count) {
  out += ",\"";
  out += name;
  out += "\":[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    appendJsonString(out, texts[i]);
  }
  out += ']';
}

}  // namespace

void appendJsonString(std::string& out, const std::u16string& text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  char bytes[4];
  // No increment here: NextCodePoint moves i past what it read, two units for a surrogate pair.
  for (size_t i = 0; i < text.size();) {
    const char32_t code = platform::NextCodePoint(text, i);
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    } else {
      out.append(bytes, platform::EncodeUtf8(code, bytes));
    }
  }
  out += '"';
}

std::string jsonString(const std::u16string& text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

void appendStateJson(std::string& out, const mirrorState& state, uint64_t pass,
                     uint64_t frameSequence) {
  out += "{\"pass\":";
  platform::AppendDecimal(pass, out);
  out += ",\"client\":\"";
  // The loop's own short name, never outside text: kept to a safe alphabet.
  for (char c : state.client) {
    // Other characters are dropped, not escaped: "TS-2" would come out as "2".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  out += '"';
  appendBool(out, "connected", state.connected);
  appendBool(out, "running", state.running);
  out += ",\"connection\":";
  appendJsonString(out, state.connection);
  appendList(out, "lines", state.lines.data(), state.lines.size());
  out += ",\"speakers\":[";
  for (size_t i = 0; i < state.speakers.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"name\":";
    appendJsonString(out, state.speakers[i].name);
    out += ",\"age\":";
    // A negative age is written as 0; cast unclamped, -1 would become 18446744073709551615.
    platform::AppendDecimal(
        static_cast<uint64_t>(state.speakers[i].age < 0 ? 0 : state.speakers[i].age), out);
    out += '}';
  }
  out += ']';
  appendList(out, "events", state.events.data(), state.events.size());
  out += ",\"channel\":[";
  for (size_t i = 0; i < state.channel.size(); ++i) {
    const mirrorMember& member = state.channel[i];
    if (i > 0) out += ',';
    out += "{\"id\":";
    if (member.id < 0) out += '-';
    // Widened to 64 bits before the negation, so the lowest int32_t does not overflow: -2147483648
    // gives the magnitude 2147483648 after the sign.
    platform::AppendDecimal(member.id < 0
                                ? 0 - static_cast<uint64_t>(static_cast<int64_t>(member.id))
                                : static_cast<uint64_t>(member.id),
                            out);
    out += ",\"name\":";
    appendJsonString(out, member.name);
    appendBool(out, "self", member.self);
    appendBool(out, "speaking", member.speaking);
    appendBool(out, "micMuted", member.micMuted);
    appendBool(out, "speakerMuted", member.speakerMuted);
    appendBool(out, "away", member.away);
    out += '}';
  }
  out += ']';
  appendBool(out, "micMuted", state.micMuted);
  appendBool(out, "speakerMuted", state.speakerMuted);
  appendBool(out, "keyboard", state.keyboard);
  out += ",\"priority\":";
  platform::AppendDecimal(state.priority, out);
  // Hidden needs the whole word to match, while alert is one bit that may be set beside others.
  appendBool(out, "hidden", state.priority == kPriorityHidden);
  appendBool(out, "alert", (state.priority & kPriorityAlertBit) != 0);
  out += ",\"frame\":";
  platform::AppendDecimal(frameSequence, out);
  out += '}';
}

}  // namespace Murmurel
