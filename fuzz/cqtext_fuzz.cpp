// ClientQuery's line reader and value decoder on any bytes: the input is
// fed in two pieces cut at the place byte 0 names, every line's entries
// and pairs are decoded, and what comes out must be clean UTF-16; a value
// without backslashes must come back the same through the encoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "teamspeak/clients/ts3/cq_line_reader.h"
#include "teamspeak/clients/ts3/cq_values.h"

using namespace Murmurel;

namespace {

void checkLine(std::string_view line) {
  FUZZ_CHECK(line.size() <= cqLineReader::kLineLimit, "a line past the limit");
  FUZZ_CHECK(line.find('\n') == std::string_view::npos, "a line with a line feed");
  FUZZ_CHECK(line.empty() || (line.front() != '\r' && line.back() != '\r'),
             "a carriage return left at an end");
  std::u16string text;
  cqForEachEntry(line, [&](std::string_view entry) {
    cqFields(entry).forEach([&](std::string_view key, std::string_view value) {
      cqDecodeInto(key, text);
      FUZZ_CHECK(fuzz::isWellFormedUtf16(text), "a key that is not clean UTF-16");
      cqDecodeInto(value, text);
      FUZZ_CHECK(fuzz::isWellFormedUtf16(text), "a value that is not clean UTF-16");
      FUZZ_CHECK(text.size() <= value.size(), "a value that grew when decoded");
      if (value.find('\\') == std::string_view::npos) {
        std::u16string again;
        cqDecodeInto(cqEncode(value), again);
        FUZZ_CHECK(again == text, "a value that the encoder does not give back");
      }
      (void)cqNumber(value);
    });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  const std::size_t cut = length == 0 ? 0 : data[0] % (length + 1);
  cqLineReader reader;
  bool fine = reader.feed(bytes, cut, checkLine);
  if (fine) fine = reader.feed(bytes + cut, length - cut, checkLine);
  FUZZ_CHECK(reader.pendingSize() <= cqLineReader::kLineLimit, "more kept than one line");
  return 0;
}
