#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace Murmurel::test {

namespace {

using platform::AnsiToUtf16;
using platform::Utf16ToAnsi;

TEST(Text, AnsiCodePageIs1252) {
  // Everything below assumes the code page the test runs are set up with.
  ASSERT_EQ(platform::AnsiCodePage(), 1252u);
}

TEST(Text, HighBytesMapAsWindows1252) {
  const std::u16string expected = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string bytes;
  for (int b = 0x80; b <= 0x9F; ++b) bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(AnsiToUtf16(bytes), expected);
  EXPECT_EQ(AnsiToUtf16("\xA0\xE9\xFF"), (std::u16string{0x00A0, 0x00E9, 0x00FF}));
  EXPECT_EQ(AnsiToUtf16("Lobby"), u"Lobby");
}

TEST(Text, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string wide = AnsiToUtf16(all);
  EXPECT_EQ(wide.size(), all.size());
  EXPECT_EQ(Utf16ToAnsi(wide), all);
}

TEST(Text, LongTextsWidenAsTheirBytesDoOneByOne) {
  // Lengths around the widening's blocks of eight and sixty-four bytes,
  // appended after text already held, which must stay.
  for (std::size_t length : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 71u, 72u, 1024u}) {
    std::string bytes;
    std::u16string expected = u"kept";
    for (std::size_t i = 0; i < length; ++i) {
      char byte = static_cast<char>(0x20 + (i * 37) % 0xE0);
      bytes.push_back(byte);
      expected += AnsiToUtf16(std::string(1, byte));
    }
    std::u16string out = u"kept";
    platform::AppendAnsiAsUtf16(bytes, out);
    EXPECT_EQ(out, expected) << length;
  }
}

TEST(Text, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // No best fit: U+0100 must not turn into 'A'.
  EXPECT_EQ(Utf16ToAnsi(u"\u0100x\u20AC\u00FF\u4E2D"), "?x\x80\xFF?");
  EXPECT_EQ(Utf16ToAnsi(u""), "");
  EXPECT_EQ(AnsiToUtf16(""), u"");
}

TEST(Text, Utf8RoundTripsAndReplacesInvalidInput) {
  const std::u16string text = u"Gr\u00FC\u00DF \u20AC \U0001F600";
  EXPECT_EQ(platform::Utf16ToUtf8(text), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);

  struct Case {
    const char* utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\xC0\xAF"
       "b",
       u"a\uFFFD\uFFFDb"},                                // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong '/' in three bytes
      {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},            // overlong U+07FF
      {"\xE0\xA0\x80", u"\u0800"},                        // the first three-byte code point
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong U+FFFF
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"x\xE2\x82", u"x\uFFFD"},                          // cut off at the end
      {"\xE2\x82x", u"\uFFFDx"},                          // broken in the middle
      {"\x80", u"\uFFFD"},                                // stray continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.expected) << c.utf8;
  }
  // A lone surrogate cannot be written as UTF-8.
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}),
            "a\xEF\xBF\xBD"
            "b");
}

// The encoder every UTF-8 writer of the applet shares, at the edges of
// each length and of the surrogate ranges; appending keeps what was there.
TEST(Text, Utf8EncodingAtTheEdgesOfEachLength) {
  struct Case {
    std::u16string text;
    std::string utf8;
  };
  const Case cases[] = {
      {u"\u007F", "\x7F"},
      {u"\u0080", "\xC2\x80"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\uFFFF", "\xEF\xBF\xBF"},
      {u"\U00010000", "\xF0\x90\x80\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string{0xDBFF}, "\xEF\xBF\xBD"},                                  // high at the end
      {std::u16string{0xDC00, u'x'}, "\xEF\xBF\xBDx"},                           // low alone
      {std::u16string{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // high, pair
  };
  for (const Case& c : cases) {
    std::string out = "kept ";
    platform::AppendUtf16AsUtf8(c.text, out);
    EXPECT_EQ(out, "kept " + c.utf8) << c.utf8;
    EXPECT_EQ(platform::Utf16ToUtf8(c.text), c.utf8);
  }
}

}  // namespace

}  // namespace Murmurel::test
