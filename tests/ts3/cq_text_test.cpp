// ClientQuery's line framing and value grammar: lines split anywhere in
// the stream, carriage returns on either side, the line limit, every
// escape, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "teamspeak/clients/ts3/cq_line_reader.h"
#include "teamspeak/clients/ts3/cq_values.h"

namespace Murmurel::test {

namespace {

std::vector<std::string> linesOf(const std::string& stream, std::size_t piece) {
  Murmurel::cqLineReader reader;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const std::size_t size = std::min(piece, stream.size() - at);
    EXPECT_TRUE(reader.feed(stream.data() + at, size,
                            [&](std::string_view line) { lines.emplace_back(line); }));
  }
  return lines;
}

TEST(CqLineReader, TheSameLinesWhereverTheStreamIsCut) {
  // The client's "\n\r", a command's bare "\n", a stray "\r\n", empty lines.
  const std::string stream =
      "TS3 Client\n\rWelcome\n\rselected schandlerid=1\n\r\n\rerror id=0 msg=ok\r\nlast\n";
  const std::vector<std::string> expected = {"TS3 Client", "Welcome", "selected schandlerid=1",
                                             "error id=0 msg=ok", "last"};
  for (std::size_t piece : {1u, 2u, 3u, 7u, 1000u}) {
    EXPECT_EQ(linesOf(stream, piece), expected) << "pieces of " << piece;
  }
}

TEST(CqLineReader, ALineOverTheLimitIsRefusedAndTheReaderStartsAfresh) {
  Murmurel::cqLineReader reader;
  std::vector<std::string> lines;
  auto keep = [&](std::string_view line) { lines.emplace_back(line); };
  const std::string exact(Murmurel::cqLineReader::kLineLimit, 'x');
  EXPECT_TRUE(reader.feed(exact.data(), exact.size(), keep));
  EXPECT_TRUE(reader.feed("\n", 1, keep));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), exact.size());
  // One byte more, whether it comes at once or bit by bit.
  const std::string longer = exact + "y";
  EXPECT_FALSE(reader.feed(longer.data(), longer.size(), keep));
  EXPECT_EQ(reader.pendingSize(), 0u);
  EXPECT_TRUE(reader.feed(exact.data(), 1000, keep));
  EXPECT_FALSE(reader.feed(longer.data(), longer.size() - 500, keep));
  EXPECT_TRUE(reader.feed("ok\n", 3, keep));
  EXPECT_EQ(lines.back(), "ok");
}

// A list too long for one line goes on in parts cut at "|", each within the
// limit, that make the line again; a long line with an entry (or all of it)
// past the limit is refused, and the next line is read afresh.
TEST(CqLineReader, ALongListComesInWholeEntriesAndALongPlainLineIsRefused) {
  const std::size_t limit = Murmurel::cqLineReader::kLineLimit;
  std::string list;
  for (int i = 0; list.size() < 5 * limit; ++i) {
    list += (i == 0 ? "clid=" : "|clid=") + std::to_string(i) + " client_nickname=Name" +
            std::string(static_cast<std::size_t>(i % 300), 'n');
  }
  struct longCase {
    const char* what;
    std::string line;
    bool taken;
    std::string comesOut;
  };
  const longCase cases[] = {
      {"a list of short entries", "\r" + list + "\r", true, list},
      // The longest entry: it and its "|" fill the reader.
      {"an entry one short of the limit", "a|" + std::string(limit - 1, 'e') + "|b", true,
       "a|" + std::string(limit - 1, 'e') + "|b"},
      {"a plain line", std::string(limit + 1, 'x'), false, ""},
      {"a list with an entry of the limit", "a|" + std::string(limit, 'e') + "|b", false, ""},
  };
  for (const longCase& c : cases) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{16384}, limit * 3}) {
      Murmurel::cqLineReader reader;
      std::string joined;
      std::vector<std::string> lines;
      bool fine = true;
      const std::string stream = c.line + "\nnext\n";
      auto keep = [&](std::string_view part, bool more) {
        EXPECT_LE(part.size(), limit) << c.what;
        joined.append(part);
        if (more) {
          joined += '|';
        } else {
          lines.push_back(joined);
          joined.clear();
        }
      };
      for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t size = std::min(piece, stream.size() - at);
        if (!reader.feedParts(stream.data() + at, size, keep)) fine = false;
        EXPECT_LE(reader.pendingSize(), limit) << c.what;
      }
      EXPECT_EQ(fine, c.taken) << c.what << ", pieces of " << piece;
      if (c.taken) {
        const std::vector<std::string> expected = {c.comesOut, "next"};
        EXPECT_EQ(lines, expected) << c.what << ", pieces of " << piece;
      } else {
        // Nothing of the refused line comes out whole (the caller resets the
        // connection at the refusal).
        for (const std::string& line : lines) EXPECT_LE(line.size(), limit) << c.what;
      }
    }
  }
}

TEST(CqValues, EveryEscapeAndWhatIsNotOne) {
  struct Row {
    std::string escaped;
    std::u16string decoded;
  };
  const Row rows[] = {
      {R"(Clan\sServer)", u"Clan Server"},
      {R"(a\\b\/c\pd)", u"a\\b/c|d"},
      {R"(\a\b\f\n\r\t\v)", u"\a\b\f\n\r\t\v"},
      // Decoded in one pass: "\\s" is a backslash and an s.
      {R"(\\s)", u"\\s"},
      {R"(unknown\q and end\)", u"unknown\\q and end\\"},
      {"J\xC3\xB6rg \xE2\x82\xAC \xF0\x9F\x98\x80", u"J\u00F6rg \u20AC \U0001F600"},
      {"", u""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Murmurel::cqDecode(r.escaped), r.decoded) << r.escaped;
  }
}

TEST(CqValues, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Row {
    std::string bytes;
    std::u16string decoded;
  };
  const Row rows[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                                // cut at the end
      {"\xC3(", u"\uFFFD("},                              // cut by an ASCII byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD"},
      // An escape inside a sequence breaks it.
      {"\xC3\\s", u"\uFFFD "},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Murmurel::cqDecode(r.bytes), r.decoded);
  }
}

TEST(CqValues, EncodingIsUndoneByDecoding) {
  const std::string text = "key with spaces|pipes\\ and /slashes/\t\n\r\a\b\f\v J\xC3\xB6rg";
  const std::string encoded = Murmurel::cqEncode(text);
  EXPECT_EQ(encoded.find(' '), std::string::npos);
  EXPECT_EQ(encoded.find('|'), std::string::npos);
  EXPECT_EQ(Murmurel::cqDecode(encoded),
            u"key with spaces|pipes\\ and /slashes/\t\n\r\a\b\f\v J\u00F6rg");
}

TEST(CqValues, FieldsSplitAtTheFirstEqualsAndKeepBareKeys) {
  Murmurel::cqFields fields("clid=5 client_unique_identifier=abc= client_away_message cid=-3 x=1");
  EXPECT_EQ(fields.raw("client_unique_identifier"), std::string_view("abc="));
  ASSERT_TRUE(fields.has("client_away_message"));
  EXPECT_EQ(fields.raw("client_away_message"), std::string_view());
  EXPECT_FALSE(fields.has("client_away"));
  EXPECT_EQ(fields.number("clid"), 5);
  EXPECT_EQ(fields.number("cid"), -3);
  EXPECT_TRUE(fields.flag("x"));
  EXPECT_FALSE(fields.flag("clid"));
  for (const char* bad : {"", "-", "12a", "99999999999", "2147483648"}) {
    EXPECT_FALSE(Murmurel::cqNumber(bad).has_value()) << bad;
  }
  EXPECT_EQ(Murmurel::cqNumber("-2147483648"), INT32_MIN);

  std::vector<std::string> entries;
  Murmurel::cqForEachEntry("clid=1 a=b|clid=2||clid=3",
                           [&](std::string_view entry) { entries.emplace_back(entry); });
  EXPECT_EQ(entries, (std::vector<std::string>{"clid=1 a=b", "clid=2", "", "clid=3"}));
}

}  // namespace

}  // namespace Murmurel::test
