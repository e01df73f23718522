// The ClientQuery simulator's text grammar: escapes both ways, bare keys,
// values holding '=', and the world's Windows-1252 names as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "sim/clientquery/cq_text.h"

namespace Murmurel::test {
namespace {

TEST(ClientQueryText, EveryEscapeBothWays) {
  struct escapeCase {
    std::string raw;
    std::string escaped;
  };
  const escapeCase cases[] = {
      {"a b", "a\\sb"},           {"a|b", "a\\pb"},       {"a/b", "a\\/b"},
      {"a\\b", "a\\\\b"},         {"\a\b\f", "\\a\\b\\f"}, {"\n\r\t\v", "\\n\\r\\t\\v"},
      {"\\s", "\\\\s"},           {"", ""},               {"J\xc3\xb6rg", "J\xc3\xb6rg"},
  };
  for (const escapeCase& c : cases) {
    EXPECT_EQ(sim::cqEscape(c.raw), c.escaped) << c.raw;
    EXPECT_EQ(sim::cqUnescape(c.escaped), c.raw) << c.escaped;
  }
  // One pass from the left: "\\\\s" is a backslash and an s, not a space.
  EXPECT_EQ(sim::cqUnescape("\\\\\\s"), "\\ ");
  // Unknown escapes and a trailing backslash stand for themselves.
  EXPECT_EQ(sim::cqUnescape("a\\qb\\"), "a\\qb\\");
}

TEST(ClientQueryText, FieldsGoBareWhenEmpty) {
  std::string line;
  sim::appendField(line, "client_away_message", "");
  sim::appendField(line, "clid", 7);
  sim::appendField(line, "client_nickname", "A B");
  EXPECT_EQ(line, "client_away_message clid=7 client_nickname=A\\sB");
}

TEST(ClientQueryText, CommandsSplitAtTheFirstEquals) {
  sim::cqCommand c;
  ASSERT_TRUE(sim::parseCqCommand("clientupdate  uid=abc== client_nickname=A\\sB bare -voice|x=1", c));
  EXPECT_EQ(c.name, "clientupdate");
  ASSERT_EQ(c.params.size(), 3u);
  EXPECT_EQ(*c.param("uid"), "abc==");
  EXPECT_EQ(*c.param("client_nickname"), "A B");
  EXPECT_EQ(*c.param("bare"), "");
  EXPECT_TRUE(c.hasFlag("voice"));
  EXPECT_FALSE(c.hasParam("x"));
  std::string many = "x";
  for (std::size_t i = 0; i < sim::kCommandWords; ++i) many += " k=v";
  EXPECT_FALSE(sim::parseCqCommand(many, c));
}

TEST(ClientQueryText, Windows1252BothWays) {
  struct codeCase {
    std::string ansi;
    std::string utf8;
  };
  const codeCase cases[] = {
      {"Caf\xe9", "Caf\xc3\xa9"},
      {"\x80", "\xe2\x82\xac"},
      {"\x9f", "\xc5\xb8"},
      // Undefined in the code page: the code point of the same value.
      {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\xa0\xff", "\xc2\xa0\xc3\xbf"},
  };
  for (const codeCase& c : cases) {
    EXPECT_EQ(sim::ansiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(sim::utf8ToAnsi(c.utf8), c.ansi);
  }
  // Not in the code page, and not UTF-8 at all.
  EXPECT_EQ(sim::utf8ToAnsi("\xe4\xb8\xad x \xff \xc3 \xed\xa0\x80"), "? x ? ? ?");
}

}  // namespace
}  // namespace Murmurel::test
