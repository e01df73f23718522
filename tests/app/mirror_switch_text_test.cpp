// A /Mirror switch that names no port is told with the switch quoted as the
// user typed it, so the text points at what to change.
#include <gtest/gtest.h>

#include <string>

#include "app/mirror_option.h"
#include "platform/text.h"

namespace Murmurel::test {

namespace {

TEST(MirrorSwitchText, QuotesTheSwitchAsGiven) {
  struct textCase {
    std::u16string commandLine;
    std::u16string problem;
  };
  const textCase cases[] = {
      {u"/Mirror=0", u"\"/Mirror=0\" names no port from 1 to 65535."},
      {u"/Install /Mirror=70000 x", u"\"/Mirror=70000\" names no port from 1 to 65535."},
      {u"/Mirror=", u"\"/Mirror=\" names no port from 1 to 65535."},
  };
  for (const textCase& c : cases) {
    EXPECT_EQ(chooseMirror(c.commandLine, 0).problem, c.problem)
        << platform::Utf16ToUtf8(c.commandLine);
  }
}

}  // namespace

}  // namespace Murmurel::test
