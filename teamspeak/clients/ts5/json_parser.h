// JSON text to a jsonValue, for bytes a peer sent: strict RFC 8259 (no
// comments, no trailing commas, no bare words but true/false/null), strings
// only as valid UTF-8 with \u escapes whose surrogates pair up, a leading
// byte-order mark skipped. Bounded: nesting past maxDepth fails before
// anything deeper is built, so the recursion (and the value's teardown)
// never goes deeper than that; the work is linear in the text but for
// sorting each object's keys.
//
// Numbers are told apart without converting any fraction: an integer that
// fits 64 bits is kept (signed when written with a minus, else unsigned),
// any other number is kept as its text. A number too large for a double
// (whose conversion would give infinity) fails the parse, as a reader that
// converts every number would refuse it.
#pragma once

#include <string>
#include <string_view>

#include "teamspeak/clients/ts5/json_value.h"

namespace Murmurel {

class jsonParser {
 public:
  jsonParser(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  // The text's one value, or a discarded value when it is not JSON.
  jsonValue parse();

 private:
  bool value(jsonValue& out, int depth);
  bool array(jsonValue& out, int depth);
  bool object(jsonValue& out, int depth);
  bool string(std::string& out);
  bool escape(std::string& out);
  bool hex4(uint32_t& out);
  bool multiByte(std::string& out);
  bool number(jsonValue& out);
  bool word(std::string_view expected);
  void skipSpace();

  std::string_view text_;
  size_t at_ = 0;
  int maxDepth_;
};

inline jsonValue parseJson(std::string_view text, int maxDepth) { return jsonParser(text, maxDepth).parse(); }

}  // namespace Murmurel
