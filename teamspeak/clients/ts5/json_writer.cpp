/*
 * Appends a value's JSON text to the caller's string, walking the value recursively. write() picks
 * the form by kind, and both string values and object keys go through writeString(), so the two
 * are escaped and repaired alike. Nothing is cleared first: the output goes after whatever the
 * string already holds.
 */
#include "teamspeak/clients/ts5/json_writer.h"

#include <cstdint>

#include "platform/text.h"

namespace Murmurel {

namespace {

// U+FFFD in UTF-8.
constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

void jsonWriter::writeString(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  out_ += '"';
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    // Bytes from 0x80 up are copied a whole sequence at a time once checked. A broken start is
    // replaced, and as taken is at least 1 the loop always moves on.
    if (c >= 0x80) {
      size_t taken = 0;
      if (size_t length = utf8SequenceAt(text, at, taken)) {
        out_.append(text, at, length);
        at += length;
      } else {
        out_ += kReplacement;
        at += taken;
      }
      continue;
    }
    ++at;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 0xF];
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
}

void jsonWriter::write(const jsonValue& value) {
  switch (value.type()) {
    case jsonValue::kind::null:
    case jsonValue::kind::discarded:  // nothing to say: written as no value
      out_ += "null";
      return;
    case jsonValue::kind::boolean:
      out_ += value.asBool() ? "true" : "false";
      return;
    case jsonValue::kind::integer: {
      const int64_t number = value.asInt();
      if (number < 0) {
        out_ += '-';
        // Negated as unsigned, because -INT64_MIN does not fit int64_t. For -5 the cast gives 2^64
        // - 5, and 0 minus that wraps round to 5.
        platform::AppendDecimal(0 - static_cast<uint64_t>(number), out_);
      } else {
        platform::AppendDecimal(static_cast<uint64_t>(number), out_);
      }
      return;
    }
    case jsonValue::kind::unsignedInteger:
      platform::AppendDecimal(value.asUnsigned(), out_);
      return;
    case jsonValue::kind::otherNumber:
      // Written without quotes or a check, so the token must already be a valid JSON number.
      out_ += value.asString();
      return;
    case jsonValue::kind::string:
      writeString(value.asString());
      return;
    case jsonValue::kind::array: {
      out_ += '[';
      bool first = true;
      for (const jsonValue& item : value.items()) {
        if (!first) out_ += ',';
        first = false;
        write(item);
      }
      out_ += ']';
      return;
    }
    case jsonValue::kind::object: {
      out_ += '{';
      bool first = true;
      // Members go out in stored order; the sorted output rests on sortMembers() having run after
      // any unsorted appends.
      for (const jsonMember& member : value.members()) {
        if (!first) out_ += ',';
        first = false;
        writeString(member.key);
        out_ += ':';
        write(member.value);
      }
      out_ += '}';
      return;
    }
  }
}

}  // namespace Murmurel
