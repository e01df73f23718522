// ClientQuery's line reader and value decoder on any bytes: the input is
// fed in two pieces cut at the place byte 0 names, every line's entries
// and pairs are decoded, and what comes out must be clean UTF-16; a value
// without backslashes must come back the same through the encoder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  // The reader by parts gives the same lines, joined again at "|", and
  // refuses no line the whole-line reader takes.
  std::vector<std::string> whole;
  std::vector<std::string> joined;
  std::string line;
  cqLineReader byLines;
  cqLineReader byParts;
  auto keepLine = [&](std::string_view one) { whole.emplace_back(one); };
  auto keepPart = [&](std::string_view part, bool more) {
    FUZZ_CHECK(part.size() <= cqLineReader::kLineLimit, "a part past the limit");
    line.append(part);
    if (more) {
      line += '|';
      return;
    }
    joined.push_back(line);
    line.clear();
  };
  const bool linesFine =
      byLines.feed(bytes, cut, keepLine) && byLines.feed(bytes + cut, length - cut, keepLine);
  const bool partsFine = byParts.feedParts(bytes, cut, keepPart) &&
                         byParts.feedParts(bytes + cut, length - cut, keepPart);
  if (linesFine) {
    FUZZ_CHECK(partsFine, "a line refused by parts that fits whole");
    FUZZ_CHECK(whole == joined, "the parts do not make the lines");
  }
  return 0;
}
