/*
 * Writes registry keys and values through RegistryKey, reads them back, and checks types, raw
 * bytes, failures and deletion. A test opens its key under the sandboxed path, usually by
 * CreateOrOpen, because OpenForRead does not make a missing key. The sandbox is a fixture member,
 * so it is built and torn down around each test and no test may rely on values another one left.
 * The last two tests go below the key interface to the hive file itself, and skip where
 * RegistryHiveFile returns an empty path.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/standin/reg_file.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

namespace {

using platform::Hive;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::ValueType;

// Lies below the root handed to the sandbox. Keep the two in step: a key outside that root would
// not be covered by it.
const std::u16string kTestKey = u"Software\\MurmurelTest\\Registry";

class RegistryTest : public ::testing::Test {
 protected:
  RegistrySandbox sandbox{{u"Software\\MurmurelTest"}};
};

TEST_F(RegistryTest, DwordRoundTripWithItsType) {
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_TRUE(key.SetDword(u"Count", 10));
  ASSERT_TRUE(key.SetDword(u"Big", 0xFEDCBA98u));

  std::optional<RegistryValue> count = key.Query(u"Count");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->type, ValueType::Dword);
  // A dword is stored low byte first, so 10 is the bytes 10, 0, 0, 0.
  EXPECT_EQ(count->data, (std::vector<uint8_t>{10, 0, 0, 0}));
  // The top bit of 0xFEDCBA98 is set, so a detour through a signed or narrower number would show
  // here.
  EXPECT_EQ(platform::ValueAsDword(*key.Query(u"Big")), 0xFEDCBA98u);
}

TEST_F(RegistryTest, StringIsStoredWithItsTerminatingZero) {
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey);
  ASSERT_TRUE(key.SetString(u"Version", u"Murmurel 1.09"));
  // Quotes, backslashes and characters beyond ASCII are the ones a text form of the registry has
  // to escape or encode, so they must come back unchanged.
  ASSERT_TRUE(key.SetString(u"Quoted", u"a \"b\" \\c\\ \u00E9\u20AC"));
  ASSERT_TRUE(key.SetString(u"Empty", u""));

  std::optional<RegistryValue> version = key.Query(u"Version");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->type, ValueType::String);
  // 13 characters and the terminator at two bytes each make 28 bytes, which puts the terminator at
  // indexes 26 and 27. It is an ASSERT because the next lines index into the data.
  ASSERT_EQ(version->data.size(), (13u + 1u) * 2u);
  EXPECT_EQ(version->data[26], 0);
  EXPECT_EQ(version->data[27], 0);
  EXPECT_EQ(platform::ValueAsString(*version), u"Murmurel 1.09");
  EXPECT_EQ(platform::ValueAsString(*key.Query(u"Quoted")), u"a \"b\" \\c\\ \u00E9\u20AC");
  // An empty string still has its terminator: two zero bytes, not an empty value.
  EXPECT_EQ(key.Query(u"Empty")->data, (std::vector<uint8_t>{0, 0}));
}

TEST_F(RegistryTest, TypesAreReportedAndReplacedOnRewrite) {
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey);
  RegistryValue binary{ValueType::Binary, {0x00, 0xFF, 0x10}};
  RegistryValue qword{ValueType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_TRUE(key.Set(u"Blob", binary));
  ASSERT_TRUE(key.Set(u"Wide", qword));
  EXPECT_EQ(key.Query(u"Blob")->type, ValueType::Binary);
  EXPECT_EQ(key.Query(u"Blob")->data, binary.data);
  EXPECT_EQ(key.Query(u"Wide")->type, ValueType::Qword);
  EXPECT_EQ(key.Query(u"Wide")->data, qword.data);
  // Three binary bytes are no dword, so the conversion gives nothing instead of padding or cutting
  // them.
  EXPECT_FALSE(platform::ValueAsDword(*key.Query(u"Blob")).has_value());

  // Writing under an existing name replaces the type along with the data. The text "1" is then
  // still a string, and ValueAsDword does not parse it into a number.
  ASSERT_TRUE(key.SetString(u"Blob", u"1"));
  EXPECT_EQ(key.Query(u"Blob")->type, ValueType::String);
  EXPECT_FALSE(platform::ValueAsDword(*key.Query(u"Blob")).has_value());
}

TEST_F(RegistryTest, MissingValuesKeysAndTheDefaultValue) {
  // Must come before CreateOrOpen: it shows that opening for reading fails on a missing key and
  // does not create it.
  EXPECT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, kTestKey).IsOpen());
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey);
  EXPECT_FALSE(key.Query(u"Nothing").has_value());
  // The empty name stands for the key's default value, which is absent until something writes it,
  // even though the key exists.
  EXPECT_FALSE(key.Query(u"").has_value());
  ASSERT_TRUE(key.SetString(u"", u"C:\\lcd\\manager.dll"));
  EXPECT_EQ(platform::ValueAsString(*key.Query(u"")), u"C:\\lcd\\manager.dll");

  // A default-constructed key is closed. Queries on it give nothing and writes return false, so
  // callers can go on without checking IsOpen first.
  RegistryKey closed;
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_FALSE(closed.Query(u"").has_value());
  EXPECT_FALSE(closed.SetDword(u"x", 1));
}

TEST_F(RegistryTest, TrailingBackslashNamesTheSameKeyAndCaseDoesNotMatter) {
  {
    // The inner scope destroys this key before the same path is opened again without the
    // backslash, so the value is read through a fresh key.
    RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey + u"\\");
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetDword(u"HideAgedSpeakers", 5));
  }
  RegistryKey plain = RegistryKey::OpenForRead(Hive::CurrentUser, kTestKey);
  ASSERT_TRUE(plain.IsOpen());
  EXPECT_EQ(platform::ValueAsDword(*plain.Query(u"HideAgedSpeakers")), 5u);
  // The case differs in each part of the path and, below, in the value's name too; both lookups
  // must ignore it.
  RegistryKey shouting =
      RegistryKey::OpenForRead(Hive::CurrentUser, u"SOFTWARE\\murmureltest\\REGISTRY\\");
  ASSERT_TRUE(shouting.IsOpen());
  EXPECT_EQ(platform::ValueAsDword(*shouting.Query(u"hideagedspeakers")), 5u);
}

TEST_F(RegistryTest, ReadOnlyKeysRefuseWritesAndDeletedKeysAreGone) {
  // Creating a deep path makes the keys above it as well, which is why kTestKey itself can be
  // opened two lines down.
  RegistryKey writer = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey + u"\\Sub\\Deeper");
  ASSERT_TRUE(writer.SetDword(u"a", 1));
  RegistryKey reader = RegistryKey::OpenForRead(Hive::CurrentUser, kTestKey);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.SetDword(u"a", 2));

  // The writer is deliberately still open on a key inside the deleted tree. Its later query must
  // find nothing, and its write must fail rather than bring the key back.
  ASSERT_TRUE(platform::DeleteRegistryKeyTree(Hive::CurrentUser, kTestKey));
  EXPECT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, kTestKey + u"\\Sub").IsOpen());
  EXPECT_FALSE(writer.Query(u"a").has_value());
  EXPECT_FALSE(writer.SetDword(u"a", 3));
  // Deleting what is gone is fine; deleting a whole hive is not.
  EXPECT_TRUE(platform::DeleteRegistryKeyTree(Hive::CurrentUser, kTestKey));
  EXPECT_FALSE(platform::DeleteRegistryKeyTree(Hive::CurrentUser, u"\\"));
}

TEST_F(RegistryTest, HivesAreSeparate) {
  const std::u16string path = u"Software\\MurmurelTest\\Hives";
  RegistryKey machine = RegistryKey::CreateOrOpen(Hive::LocalMachine, path);
  ASSERT_TRUE(machine.IsOpen());
  ASSERT_TRUE(machine.SetDword(u"Where", 2));
  RegistryKey user = RegistryKey::CreateOrOpen(Hive::CurrentUser, path);
  // Written after the machine's value under the same path and name. If the hives shared storage,
  // the machine's 2 would now read as 1.
  ASSERT_TRUE(user.SetDword(u"Where", 1));
  EXPECT_EQ(platform::ValueAsDword(*machine.Query(u"Where")), 2u);
  EXPECT_EQ(platform::ValueAsDword(*user.Query(u"Where")), 1u);
  EXPECT_TRUE(platform::DeleteRegistryKeyTree(Hive::LocalMachine, u"Software\\MurmurelTest"));
}

std::string readFile(const std::filesystem::path& file) {
  // Binary mode keeps line ends as they are in the file. A file that cannot be opened yields an
  // empty string, which the callers' comparisons then reject.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RegistryTest, HiveFileIsWholeAfterEveryWrite) {
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  if (file.empty()) GTEST_SKIP() << "the registry is the system's on this build";
  // Makes sure the hive file lies in the sandbox's folder before anything is written through it.
  ASSERT_EQ(std::filesystem::path(file).parent_path(), sandbox.folder().path());

  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey);
  // Writes ValueA to ValueT and parses the file again after each write, so a half-written file
  // would show at once. After the write with i = 4, for example, five values must be stored.
  for (uint32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(key.SetDword(u"Value" + std::u16string(1, static_cast<char16_t>(u'A' + i)), i));
    std::optional<platform::regfile::Key> root = platform::regfile::Parse(readFile(file));
    ASSERT_TRUE(root.has_value()) << "after write " << i;
    const platform::regfile::Key* stored =
        root->Find({u"HKEY_CURRENT_USER", u"Software", u"MurmurelTest", u"Registry"});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->values().size(), i + 1);
  }
  // Nothing but the hive and its lock file is left in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.folder().path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "current_user.reg" || name == "current_user.reg.lock") << name;
  }
  const std::string text = readFile(file);
  // rfind with position 0 only tries the start of the text, so this is a prefix test.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << text;
  // ValueA was written with i = 0, hence the eight zeros, and it has to stand directly below its
  // key's header.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\MurmurelTest\\Registry]\n"
                      "\"ValueA\"=dword:00000000\n"),
            std::string::npos)
      << text;
}

TEST_F(RegistryTest, UnreadableHiveFileIsNeitherUsedNorOverwritten) {
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  if (file.empty()) GTEST_SKIP() << "the registry is the system's on this build";
  // The second line looks like a valid key on purpose. A reader that skipped the bad first line
  // would find x, and the OpenForRead below would succeed.
  const std::string garbage = "not a registry file\n[HKEY_CURRENT_USER\\x]\n";
  {
    std::ofstream out(file, std::ios::binary);
    out << garbage;
  }
  EXPECT_FALSE(RegistryKey::CreateOrOpen(Hive::CurrentUser, kTestKey).IsOpen());
  EXPECT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, u"x").IsOpen());
  // Compares the bytes after the failed CreateOrOpen: refusing the key must also leave the user's
  // file as it was.
  EXPECT_EQ(readFile(file), garbage);
}

}  // namespace

}  // namespace Murmurel::test
