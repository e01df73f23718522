/*
 * Checks how registry-editor text becomes a tree of keys and values and how such a tree becomes
 * text again. The tests hand bytes held in memory to Parse, then walk the tree from its root,
 * where the hive name is the first level, through ValueAt or Find. Parse gives all or nothing:
 * either a whole tree or an empty optional, with the line and reason in a ParseFailure when the
 * caller passes one. One test goes the other way, building a tree by hand and sending it through
 * Format and back. No file on disk is involved, and each test builds its own input.
 */
#include "platform/standin/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

namespace regfile = platform::regfile;
using platform::RegistryValue;
using platform::ValueType;

// Gives null both when the path leads to no key and when the key lacks the value, so callers
// assert on one pointer. The result points into the tree under root and must not outlive it.
const regfile::NamedValue* ValueAt(const regfile::Key& root, std::vector<std::u16string> path,
                                   std::u16string_view name) {
  const regfile::Key* key = root.Find(path);
  return key ? key->FindValue(name) : nullptr;
}

// The section path split at its backslashes, hive name included, because Find starts above the
// hives.
const std::vector<std::u16string> kSample = {u"HKEY_CURRENT_USER", u"Software", u"Murmurel"};

TEST(RegFile, ReadsEveryValueForm) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_CURRENT_USER\\Software\\Murmurel]\r\n"
      "\"HideAgedSpeakers\"=dword:00000005\r\n"
      "\"Short\"=dword:a\r\n"
      "\"Version\"=\"Murmurel 1.09\"\r\n"
      "\"Escaped \\\"name\\\"\"=\"C:\\\\x\\\\\"\r\n"
      "@=\"default\"\r\n"
      "\"Blob\"=hex:00,ff,10\r\n"
      "\"Wide\"=hex(b):01,02,03,04,\\\r\n"
      "  05,06,07,08\r\n"
      "\"Empty\"=hex(7):\r\n";
  std::optional<regfile::Key> root = regfile::Parse(text);
  ASSERT_TRUE(root.has_value());

  // Every lookup is checked before use, so a parser that loses a value
  // fails this test by name instead of ending the test program.
  const regfile::NamedValue* aged = ValueAt(*root, kSample, u"HideAgedSpeakers");
  ASSERT_NE(aged, nullptr);
  EXPECT_EQ(aged->value.type, ValueType::Dword);
  // The digits are a number but the stored data is its bytes, lowest first: 00000005 becomes 5, 0,
  // 0, 0.
  EXPECT_EQ(aged->value.data, (std::vector<uint8_t>{5, 0, 0, 0}));
  const regfile::NamedValue* shortDword = ValueAt(*root, kSample, u"Short");
  ASSERT_NE(shortDword, nullptr);
  // Fewer than eight digits are accepted and count as leading zeros left out, so "a" is 10.
  EXPECT_EQ(platform::ValueAsDword(shortDword->value), 10u);

  // Asked for in lower case on purpose: lookup ignores case, while the stored name keeps the
  // spelling of the file.
  const regfile::NamedValue* version = ValueAt(*root, kSample, u"version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->name, u"Version");
  // Strings are held as UTF-16 bytes with their terminator: 13 characters and one zero make 14
  // units, or 28 bytes.
  EXPECT_EQ(version->value.data.size(), 28u);
  EXPECT_EQ(platform::ValueAsString(version->value), u"Murmurel 1.09");
  const regfile::NamedValue* escaped = ValueAt(*root, kSample, u"Escaped \"name\"");
  ASSERT_NE(escaped, nullptr);
  EXPECT_EQ(platform::ValueAsString(escaped->value), u"C:\\x\\");
  // The @ line sets the key's default value, which is stored under the empty name.
  const regfile::NamedValue* unnamed = ValueAt(*root, kSample, u"");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(platform::ValueAsString(unnamed->value), u"default");

  const regfile::NamedValue* blob = ValueAt(*root, kSample, u"Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->value.data, (std::vector<uint8_t>{0, 0xFF, 0x10}));
  const regfile::NamedValue* wide = ValueAt(*root, kSample, u"Wide");
  ASSERT_NE(wide, nullptr);
  // The number in the brackets is the type in hexadecimal, so b is 11, the 64-bit integer. Its
  // eight bytes also show that the backslash joined the two lines.
  EXPECT_EQ(wide->value.type, ValueType::Qword);
  EXPECT_EQ(wide->value.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const regfile::NamedValue* empty = ValueAt(*root, kSample, u"Empty");
  ASSERT_NE(empty, nullptr);
  // A value without bytes is still a value and keeps its type; it must not be confused with a
  // missing one.
  EXPECT_EQ(empty->value.type, ValueType::MultiString);
  EXPECT_TRUE(empty->value.data.empty());
}

TEST(RegFile, ReadsUtf16WithByteOrderMark) {
  std::u16string text =
      u"Windows Registry Editor Version "
      u"5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"N\"=\"\u00E9\u20AC\"\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first, to match the mark FF FE: the euro sign U+20AC goes in as AC 20.
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  std::optional<regfile::Key> root = regfile::Parse(bytes);
  ASSERT_TRUE(root.has_value());
  const regfile::NamedValue* value = ValueAt(*root, {u"HKEY_CURRENT_USER", u"A"}, u"N");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(platform::ValueAsString(value->value), u"\u00E9\u20AC");
}

TEST(RegFile, AnOverlongBackslashSeparatesNoKeys) {
  // E0 81 9C would be '\\' if overlong forms were decoded. Such bytes are
  // not UTF-8, and read as replacements they would be written back as other
  // bytes, so the file is not read at all: no key A (nor B) comes of it.
  regfile::ParseFailure failure;
  // The literal is split before B because a hex escape takes every hex digit that follows, and
  // \x9CB would be one escape.
  std::optional<regfile::Key> root = regfile::Parse(
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\xE0\x81\x9C"
      "B]\n"
      "\"N\"=\"x\xE0\x80\xAFy\"\n",
      &failure);
  EXPECT_FALSE(root.has_value());
  EXPECT_EQ(failure.line, 0u);
  EXPECT_NE(failure.reason.find("encoding"), std::string::npos) << failure.reason;
}

TEST(RegFile, FormatThenParseKeepsEveryByte) {
  regfile::Key root;
  regfile::Key& key =
      root.ChildOrCreate(u"HKEY_CURRENT_USER").ChildOrCreate(u"Software").ChildOrCreate(u"Odd]");
  // Chosen to strain a line-based text form: a Dword of two bytes, strings without a terminator,
  // with a line break or with half a character, an empty name, and a type number that has no name.
  // Type and bytes must come back exactly, even where the plain quoted or dword form could not
  // hold them.
  const std::vector<regfile::NamedValue> values = {
      {u"Dword", {ValueType::Dword, {1, 2, 3, 4}}},
      {u"ShortDword", {ValueType::Dword, {1, 2}}},
      {u"Text", {ValueType::String, {'a', 0, '"', 0, '\\', 0, 0, 0}}},
      {u"Unterminated", {ValueType::String, {'a', 0, 'b', 0}}},
      {u"NewLine", {ValueType::String, {'a', 0, '\n', 0, 0, 0}}},
      {u"OddLength", {ValueType::String, {'a', 0, 0}}},
      {u"", {ValueType::Binary, {}}},
      {u"Type 4660", {static_cast<ValueType>(0x1234), {9, 8, 7}}},
      {u"Quote\"And\\Slash", {ValueType::None, {}}},
  };
  for (const regfile::NamedValue& value : values) key.SetValue(value.name, value.value);
  root.ChildOrCreate(u"HKEY_CURRENT_USER").ChildOrCreate(u"EmptyKey");

  std::string text = regfile::Format(root);
  std::optional<regfile::Key> again = regfile::Parse(text);
  ASSERT_TRUE(again.has_value()) << text;
  const regfile::Key* read = again->Find({u"HKEY_CURRENT_USER", u"Software", u"Odd]"});
  ASSERT_NE(read, nullptr) << text;
  ASSERT_EQ(read->values().size(), values.size()) << text;
  // Walked in step with the input, so the order of values must survive too. The size check above
  // keeps this iterator from running past the end.
  auto stored = read->values().begin();
  for (const regfile::NamedValue& value : values) {
    EXPECT_EQ(stored->name, value.name) << text;
    EXPECT_EQ(stored->value.type, value.value.type) << text;
    EXPECT_EQ(stored->value.data, value.value.data) << text;
    ++stored;
  }
  EXPECT_NE(again->Find({u"HKEY_CURRENT_USER", u"EmptyKey"}), nullptr) << text;
  // A well-formed string is written as the registry editor would.
  EXPECT_NE(text.find("\"Text\"=\"a\\\"\\\\\"\n"), std::string::npos) << text;
  // The number is put together from its lowest byte up, so the bytes 1, 2, 3, 4 are written as
  // 04030201.
  EXPECT_NE(text.find("\"Dword\"=dword:04030201\n"), std::string::npos) << text;
}

TEST(RegFile, RefusesFilesWithoutHeaderOrTooLarge) {
  EXPECT_FALSE(regfile::Parse("").has_value());
  EXPECT_FALSE(regfile::Parse("[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n").has_value());
  EXPECT_FALSE(regfile::Parse("REGEDIT4\n").has_value());
  std::string huge = "Windows Registry Editor Version 5.00\n";
  // The padding is one long comment after a good header, so the size, one byte over the limit, is
  // what gets it refused.
  huge.resize(regfile::kMaxFileBytes + 1, ';');
  EXPECT_FALSE(regfile::Parse(huge).has_value());
  EXPECT_TRUE(regfile::Parse("\n  Windows Registry Editor Version 5.00  \n").has_value());
}

// Bytes the reader would have to replace are damage too: written back they
// would come out as other bytes.
TEST(RegFile, RefusesFilesNotWholeInTheirEncoding) {
  const std::string header = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n";
  EXPECT_TRUE(regfile::Parse(header + "\"caf\xC3\xA9\"=dword:1\n").has_value());
  EXPECT_FALSE(regfile::Parse(header + "\"caf\xE9\"=dword:1\n").has_value())
      << "Latin-1, not UTF-8";
  // E2 82 begins a three-byte character whose last byte is missing.
  EXPECT_FALSE(regfile::Parse(header + "\"cut\xE2\x82\"=dword:1\n").has_value());
  std::string utf16 = "\xFF\xFE";
  // The header is plain ASCII, so a zero after each byte makes it UTF-16. It must parse by itself
  // first, or the refusal of the odd byte below would prove nothing.
  for (char c : header) utf16 += std::string{c, '\0'};
  EXPECT_TRUE(regfile::Parse(utf16).has_value());
  EXPECT_FALSE(regfile::Parse(utf16 + "\"").has_value()) << "an odd byte at the end";
}

// A file read in part would be saved back without what was not read, so
// any line the reader cannot take makes the whole file unreadable.
TEST(RegFile, AnyDamagedLineMakesTheWholeFileUnreadable) {
  const std::string head =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "\"good\"=dword:1\n";
  struct Case {
    const char* what;
    std::string line;
  };
  // Each entry has one fault in an otherwise good file. The two long names are one character over
  // the Windows limits of 255 for a key name and 16383 for a value name.
  const Case cases[] = {
      {"nine digits", "\"n\"=dword:123456789"},
      {"not a hex byte", "\"b\"=hex:01,zz"},
      {"a byte cut to one digit", "\"b\"=hex:01,0"},
      {"three digits", "\"b\"=hex:012"},
      {"a comma ending the line", "\"b\"=hex:01,02,"},
      {"an empty byte", "\"b\"=hex:01,,02"},
      {"a continuation on the last line", "\"b\"=hex:01,\\"},
      {"a name not closed", "\"unclosed=dword:1"},
      {"a string not closed", "\"s\"=\"text"},
      {"no equals sign", "\"no equals\" dword:1"},
      {"text after the string", "\"trailing\"=\"x\" y"},
      {"a type of nine digits", "\"t\"=hex(123456789):00"},
      {"a cut line", "\"cut\"=dwo"},
      {"no data", "\"empty\"="},
      {"a line of no kind", "garbage line"},
      {"an empty key name", "[HKEY_CURRENT_USER\\A\\\\B]"},
      {"a section not closed", "[HKEY_CURRENT_USER\\C"},
      {"a key name too long", "[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]"},
      {"a value name too long", "\"" + std::string(16384, 'v') + "\"=dword:1"},
  };
  for (const Case& c : cases) {
    regfile::ParseFailure failure;
    // A good line follows the damaged one, so a reader that skipped the fault and carried on would
    // return a tree and fail here.
    std::optional<regfile::Key> root =
        regfile::Parse(head + c.line + "\n\"after\"=dword:2\n", &failure);
    EXPECT_FALSE(root.has_value()) << c.what;
    EXPECT_EQ(failure.line, 4u) << c.what;
    EXPECT_FALSE(failure.reason.empty()) << c.what;
  }

  // Values before the first section belong to no key.
  EXPECT_FALSE(regfile::Parse("Windows Registry Editor Version 5.00\n\"x\"=dword:1\n").has_value());
  std::string deep = "[HKEY_CURRENT_USER";
  // With the hive name this makes kMaxDepth + 2 names, which is too deep whether or not the hive
  // is counted.
  for (size_t i = 0; i < regfile::kMaxDepth + 1; ++i) deep += "\\k";
  EXPECT_FALSE(regfile::Parse("Windows Registry Editor Version 5.00\n" + deep + "]\n").has_value());
}

TEST(RegFile, ReadsWhatTheEditorWritesBesideValues) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; a comment\r\n"
      "[HKEY_CURRENT_USER\\A]\r\n"
      "  \"spaced\" = dword:0000002a  \r\n"
      "\"bytes\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"empty\"=hex:\r\n"
      "@=\"default\"\r\n"
      "[hkey_current_user\\a]\r\n"  // the same key as before
      "\"also good\"=\"y\"\r\n";
  std::optional<regfile::Key> root = regfile::Parse(text);
  ASSERT_TRUE(root.has_value());
  const regfile::Key* a = root->Find({u"HKEY_CURRENT_USER", u"A"});
  ASSERT_NE(a, nullptr);
  std::vector<std::u16string> names;
  for (const regfile::NamedValue& value : a->values()) names.push_back(value.name);
  // Five names in one key show that the second section, spelled in lower case, added to the first
  // instead of replacing it. They stand in file order, with the default value as the empty name.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"spaced", u"bytes", u"empty", u"", u"also good"}));
  EXPECT_EQ(a->FindValue(u"bytes")->value.data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(a->FindValue(u"SPACED")->value.data, (std::vector<uint8_t>{0x2a, 0, 0, 0}));
  EXPECT_TRUE(a->FindValue(u"empty")->value.data.empty());
}

TEST(RegFile, RemovalLinesDeleteKeysAndValues) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\A\\B]\n"
      "\"x\"=dword:1\n"
      "\"y\"=dword:2\n"
      "\"x\"=-\n"
      "[HKEY_CURRENT_USER\\C\\D]\n"
      "[-HKEY_CURRENT_USER\\C]\n"
      "\"ignored\"=dword:1\n";
  std::optional<regfile::Key> root = regfile::Parse(text);
  ASSERT_TRUE(root.has_value());
  const regfile::Key* b = root->Find({u"HKEY_CURRENT_USER", u"A", u"B"});
  ASSERT_NE(b, nullptr);
  // Lines act in order: x is set and then removed by its minus line, which leaves y alone.
  ASSERT_EQ(b->values().size(), 1u);
  EXPECT_EQ(b->values().front().name, u"y");
  // Removing C takes its subkey D along, and the value line under the removal section must not
  // bring C back.
  EXPECT_EQ(root->Find({u"HKEY_CURRENT_USER", u"C"}), nullptr);
}

TEST(RegFile, NameRules) {
  EXPECT_TRUE(regfile::IsValidKeyName(u"Murmurel"));
  EXPECT_FALSE(regfile::IsValidKeyName(u""));
  EXPECT_FALSE(regfile::IsValidKeyName(u"a\\b"));
  EXPECT_FALSE(regfile::IsValidKeyName(u"line\nbreak"));
  // 0xD800 is half of a surrogate pair and stands for no character alone.
  EXPECT_FALSE(regfile::IsValidKeyName(std::u16string{u'a', 0xD800}));
  EXPECT_TRUE(regfile::IsValidValueName(u""));
  // A backslash separates keys in a path, so it is barred from key names only; in a value name it
  // is an ordinary character.
  EXPECT_TRUE(regfile::IsValidValueName(u"a\\b"));
  // Built by count because the literal u"\0" would convert to an empty string, which is a valid
  // value name.
  EXPECT_FALSE(regfile::IsValidValueName(std::u16string(1, u'\0')));
}

}  // namespace

}  // namespace Murmurel::test
