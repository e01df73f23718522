// A jsonValue as compact JSON text: no spaces, members in their key order
// (sorted by bytes), strings as UTF-8 with only what must be escaped
// escaped (the quote, the backslash, control characters: \b \f \n \r \t by
// name, the others as \u00xx). A string's bytes that are not UTF-8 go out
// as U+FFFD, one for each broken sequence: the longest start of a valid
// sequence is taken as one, and the byte that broke it is read again.
// Numbers kept as text go out as they were read.
#pragma once

#include <string>

#include "teamspeak/clients/ts5/json_value.h"

namespace Murmurel {

class jsonWriter {
 public:
  explicit jsonWriter(std::string& out) : out_(out) {}

  void write(const jsonValue& value);
  void writeString(const std::string& text);

 private:
  std::string& out_;
};

inline std::string dumpJson(const jsonValue& value) {
  std::string out;
  jsonWriter(out).write(value);
  return out;
}

}  // namespace Murmurel
