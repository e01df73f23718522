#include "platform/standin/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

namespace regfile = platform::regfile;
using platform::RegistryValue;
using platform::ValueType;

const regfile::NamedValue* ValueAt(const regfile::Key& root, std::vector<std::u16string> path,
                                   std::u16string_view name) {
  const regfile::Key* key = root.Find(path);
  return key ? key->FindValue(name) : nullptr;
}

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
  EXPECT_EQ(aged->value.data, (std::vector<uint8_t>{5, 0, 0, 0}));
  const regfile::NamedValue* shortDword = ValueAt(*root, kSample, u"Short");
  ASSERT_NE(shortDword, nullptr);
  EXPECT_EQ(platform::ValueAsDword(shortDword->value), 10u);

  const regfile::NamedValue* version = ValueAt(*root, kSample, u"version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->name, u"Version");
  EXPECT_EQ(version->value.data.size(), 28u);
  EXPECT_EQ(platform::ValueAsString(version->value), u"Murmurel 1.09");
  const regfile::NamedValue* escaped = ValueAt(*root, kSample, u"Escaped \"name\"");
  ASSERT_NE(escaped, nullptr);
  EXPECT_EQ(platform::ValueAsString(escaped->value), u"C:\\x\\");
  const regfile::NamedValue* unnamed = ValueAt(*root, kSample, u"");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(platform::ValueAsString(unnamed->value), u"default");

  const regfile::NamedValue* blob = ValueAt(*root, kSample, u"Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->value.data, (std::vector<uint8_t>{0, 0xFF, 0x10}));
  const regfile::NamedValue* wide = ValueAt(*root, kSample, u"Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->value.type, ValueType::Qword);
  EXPECT_EQ(wide->value.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  const regfile::NamedValue* empty = ValueAt(*root, kSample, u"Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->value.type, ValueType::MultiString);
  EXPECT_TRUE(empty->value.data.empty());
}

TEST(RegFile, ReadsUtf16WithByteOrderMark) {
  std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"N\"=\"\u00E9\u20AC\"\r\n";
  std::string bytes = "\xFF\xFE";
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
  // E0 81 9C would be '\\' if overlong forms were decoded; each of its
  // bytes becomes U+FFFD, so the section names one key, not A and B.
  std::optional<regfile::Key> root = regfile::Parse(
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\xE0\x81\x9C" "B]\n"
      "\"N\"=\"x\xE0\x80\xAFy\"\n");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->Find({u"HKEY_CURRENT_USER", u"A"}), nullptr);
  const regfile::NamedValue* value =
      ValueAt(*root, {u"HKEY_CURRENT_USER", u"A\uFFFD\uFFFD\uFFFDB"}, u"N");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(platform::ValueAsString(value->value), u"x\uFFFD\uFFFD\uFFFDy");
}

TEST(RegFile, FormatThenParseKeepsEveryByte) {
  regfile::Key root;
  regfile::Key& key =
      root.ChildOrCreate(u"HKEY_CURRENT_USER").ChildOrCreate(u"Software").ChildOrCreate(u"Odd]");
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
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(read->values()[i].name, values[i].name) << text;
    EXPECT_EQ(read->values()[i].value.type, values[i].value.type) << text;
    EXPECT_EQ(read->values()[i].value.data, values[i].value.data) << text;
  }
  EXPECT_NE(again->Find({u"HKEY_CURRENT_USER", u"EmptyKey"}), nullptr) << text;
  // A well-formed string is written as the registry editor would.
  EXPECT_NE(text.find("\"Text\"=\"a\\\"\\\\\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Dword\"=dword:04030201\n"), std::string::npos) << text;
}

TEST(RegFile, RefusesFilesWithoutHeaderOrTooLarge) {
  EXPECT_FALSE(regfile::Parse("").has_value());
  EXPECT_FALSE(regfile::Parse("[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n").has_value());
  EXPECT_FALSE(regfile::Parse("REGEDIT4\n").has_value());
  std::string huge = "Windows Registry Editor Version 5.00\n";
  huge.resize(regfile::kMaxFileBytes + 1, ';');
  EXPECT_FALSE(regfile::Parse(huge).has_value());
  EXPECT_TRUE(regfile::Parse("\n  Windows Registry Editor Version 5.00  \n").has_value());
}

TEST(RegFile, SkipsLinesItCannotReadAndKeepsTheRest) {
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\A]\n"
      "\"good\"=dword:1\n"
      "\"nine digits\"=dword:123456789\n"
      "\"bad hex\"=hex:1,zz\n"
      "\"unclosed=\"x\"\n"
      "\"no equals\" dword:1\n"
      "\"trailing\"=\"x\" y\n"
      "\"type\"=hex(123456789):00\n"
      "garbage line\n"
      "[HKEY_CURRENT_USER\\A\\\\B]\n"  // empty key name: the section is unusable
      "\"lost\"=dword:1\n"
      "[HKEY_CURRENT_USER\\C\n"
      "\"lost too\"=dword:1\n"
      "[hkey_current_user\\a]\n"  // the same key as before
      "\"also good\"=\"y\"\n";
  std::optional<regfile::Key> root = regfile::Parse(text);
  ASSERT_TRUE(root.has_value());
  const regfile::Key* a = root->Find({u"HKEY_CURRENT_USER", u"A"});
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->values().size(), 2u);
  EXPECT_EQ(a->values()[0].name, u"good");
  EXPECT_EQ(a->values()[1].name, u"also good");
  EXPECT_TRUE(a->children().empty());
  EXPECT_EQ(root->Find({u"HKEY_CURRENT_USER", u"C"}), nullptr);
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
  ASSERT_EQ(b->values().size(), 1u);
  EXPECT_EQ(b->values()[0].name, u"y");
  EXPECT_EQ(root->Find({u"HKEY_CURRENT_USER", u"C"}), nullptr);
}

TEST(RegFile, NamesBeyondTheRegistryLimitsAreRefused) {
  std::string deep = "[HKEY_CURRENT_USER";
  for (size_t i = 0; i < regfile::kMaxDepth + 1; ++i) deep += "\\k";
  std::string longName = "[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]";
  std::optional<regfile::Key> root = regfile::Parse(
      "Windows Registry Editor Version 5.00\n" + deep + "]\n" + longName + "\n");
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->children().empty());

  EXPECT_TRUE(regfile::IsValidKeyName(u"Murmurel"));
  EXPECT_FALSE(regfile::IsValidKeyName(u""));
  EXPECT_FALSE(regfile::IsValidKeyName(u"a\\b"));
  EXPECT_FALSE(regfile::IsValidKeyName(u"line\nbreak"));
  EXPECT_FALSE(regfile::IsValidKeyName(std::u16string{u'a', 0xD800}));
  EXPECT_TRUE(regfile::IsValidValueName(u""));
  EXPECT_TRUE(regfile::IsValidValueName(u"a\\b"));
  EXPECT_FALSE(regfile::IsValidValueName(std::u16string(1, u'\0')));
}

}  // namespace

}  // namespace Murmurel::test
