/*
 * Checks that the settings load from and save to the registry, and that the options questions
 * change them as answered. Most tests put values into the sandboxed settings key, run
 * loadSettings, saveSettings or askSettingsQuestions, then compare both the fields in memory and
 * the values stored. Flags carries the five on/off settings between the two sides, so one
 * comparison covers them together. The question tests install a responder that answers the message
 * boxes in place of a user, and it must be alive while the questions run. Two tests work on the
 * hive file itself and are skipped where the platform has none.
 */
#include "settings/settings.h"
#include "app/settings_questions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/standin/reg_file.h"
#include "platform/text.h"
#include "tests/support/registry_sandbox.h"

namespace Murmurel::test {

namespace {

using Murmurel::appSettings;
using platform::DefaultButton;
using platform::Hive;
using platform::MessageAnswer;
using platform::MessageBoxRequest;
using platform::RegistryKey;
using platform::ValueType;

const std::u16string kKey(Murmurel::kSettingsKeyPath);

// The five on/off settings in a fixed order, for positional initialisers such as {false, true,
// false, false, true}. That order differs from the order of the stored values and of the
// questions: showUserPerms comes first here, while HideWhenTSClosed is written and asked first. As
// all five are bools, a swapped pair still compiles.
struct Flags {
  bool showUserPerms, hideWhenTSClosed, registerCallback, showAgedSpeakers, trackServerUsers;
  bool operator==(const Flags& o) const {
    return showUserPerms == o.showUserPerms && hideWhenTSClosed == o.hideWhenTSClosed &&
           registerCallback == o.registerCallback && showAgedSpeakers == o.showAgedSpeakers &&
           trackServerUsers == o.trackServerUsers;
  }
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison with their names.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
  return out << "{perms " << f.showUserPerms << ", hide " << f.hideWhenTSClosed << ", register "
             << f.registerCallback << ", aged " << f.showAgedSpeakers << ", track "
             << f.trackServerUsers << "}";
}

Flags flagsOf(const appSettings& s) {
  return {s.showUserPerms, s.hideWhenTSClosed, s.registerCallback, s.showAgedSpeakers,
          s.trackServerUsers};
}

// Fields outside Flags, such as the port and the voice client, keep the defaults appSettings gives
// them.
appSettings settingsOf(const Flags& f) {
  appSettings s;
  s.showUserPerms = f.showUserPerms;
  s.hideWhenTSClosed = f.hideWhenTSClosed;
  s.registerCallback = f.registerCallback;
  s.showAgedSpeakers = f.showAgedSpeakers;
  s.trackServerUsers = f.trackServerUsers;
  return s;
}

// The two fields that are true are the ones stored inverted, as NoRegisterCallback and
// HideAgedSpeakers. The defaults are therefore stored as 0 for all five values.
const Flags kDefaults{false, false, true, true, false};
// Differs from kDefaults in every field, so a field that a load or a copy skips, or wrongly
// touches, shows up in the comparison.
const Flags kOpposite{true, true, false, false, true};

// Gives nullopt both for a missing value and for one that is not a proper DWORD, so comparing the
// result with 0u also proves that the value exists with the right type.
std::optional<uint32_t> StoredDword(const std::u16string& name) {
  RegistryKey key = RegistryKey::OpenForRead(Hive::CurrentUser, kKey);
  std::optional<platform::RegistryValue> value = key.Query(name);
  return value ? platform::ValueAsDword(*value) : std::nullopt;
}

// The answers a test gives, one per box, and the boxes it was shown.
class ScriptedResponder : public platform::DialogResponder {
 public:
  explicit ScriptedResponder(std::vector<MessageAnswer> answers) : answers_(std::move(answers)) {
    // The responder is process-wide and held by pointer, so only one can be in force at a time.
    // The destructor takes it out again, and a test must let one responder end before making the
    // next.
    platform::SetDialogResponderForTesting(this);
  }
  ~ScriptedResponder() override { platform::SetDialogResponderForTesting(nullptr); }
  MessageAnswer Answer(const MessageBoxRequest& request) override {
    // Recorded before the answer is chosen, so the count already includes this box: the first box
    // makes the size 1 and takes answers_[0].
    seen.push_back(request);
    // A box beyond the script counts as closed. An unexpected extra question thus ends the
    // dialogue and shows in the size of seen, instead of reading past the answers.
    if (seen.size() > answers_.size()) return MessageAnswer::Closed;
    return answers_[seen.size() - 1];
  }
  std::vector<MessageBoxRequest> seen;

 private:
  std::vector<MessageAnswer> answers_;
};

// Presses Enter at every box, through the terminal prompt's own handling.
class EnterResponder : public platform::DialogResponder {
 public:
  EnterResponder() { platform::SetDialogResponderForTesting(this); }
  ~EnterResponder() override { platform::SetDialogResponderForTesting(nullptr); }
  MessageAnswer Answer(const MessageBoxRequest& request) override {
    ++asked;
    // The reader hands back an empty line, which is what Enter alone gives, and the writer drops
    // the prompt's text. The button chosen then comes from the request's default button.
    return platform::PromptForAnswer(
        request, []() -> std::optional<std::string> { return std::string(); },
        [](const std::string&) {});
  }
  int asked = 0;
};

class SettingsTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test gets its own sandbox. It must
  // exist before any registry call, which holds because members are built before the test body
  // runs.
  RegistrySandbox sandbox{{std::u16string(Murmurel::kSettingsKeyPath)}};
};

TEST_F(SettingsTest, FieldsStartAtTheirDefaultsAndCopy) {
  appSettings settings;
  EXPECT_EQ(flagsOf(settings), kDefaults);
  appSettings copy = settingsOf(kOpposite);
  EXPECT_EQ(flagsOf(copy), kOpposite);
  copy = settings;
  EXPECT_EQ(flagsOf(copy), kDefaults);
}

TEST_F(SettingsTest, FirstStartWithNoKeyWritesEveryValue) {
  ASSERT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, kKey).IsOpen());
  appSettings settings;
  // A missing key is not a failure: the load still returns true, and the fields hold their
  // defaults.
  EXPECT_TRUE(Murmurel::loadSettings(settings));
  EXPECT_EQ(flagsOf(settings), kDefaults);
  EXPECT_TRUE(Murmurel::saveSettings(settings));

  for (const char16_t* name : {u"HideWhenTSClosed", u"ShowUserPerms", u"NoRegisterCallback",
                               u"HideAgedSpeakers", u"TrackServerUsers"}) {
    EXPECT_EQ(StoredDword(name), 0u) << platform::Utf16ToUtf8(name);
  }
  RegistryKey key = RegistryKey::OpenForRead(Hive::CurrentUser, kKey);
  std::optional<platform::RegistryValue> version = key.Query(u"Version");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->type, ValueType::String);
  // Thirteen UTF-16 units and the terminating zero at two bytes each, 28 bytes in all. A version
  // text of another length needs this number changed.
  EXPECT_EQ(version->data.size(), (13u + 1u) * 2u);
  EXPECT_EQ(platform::ValueAsString(*version), std::u16string(Murmurel::kVersionString));
}

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses the hive file because its list of values keeps the order in which they were written,
// which queries by name cannot show. The sandbox starts without the key, so no older value holds
// an earlier place.
TEST_F(SettingsTest, ValuesAreWrittenInTheirOrder) {
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  if (file.empty()) GTEST_SKIP() << "the order is visible only in the Linux hive file";
  ASSERT_TRUE(Murmurel::saveSettings(appSettings()));
  std::optional<platform::regfile::Key> root = platform::regfile::Parse(readFile(file));
  ASSERT_TRUE(root.has_value());
  const platform::regfile::Key* key = root->Find({u"HKEY_CURRENT_USER", u"Software", u"Murmurel"});
  ASSERT_NE(key, nullptr);
  std::vector<std::u16string> names;
  for (const platform::regfile::NamedValue& value : key->values()) names.push_back(value.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"HideWhenTSClosed", u"ShowUserPerms", u"Version",
                                                u"NoRegisterCallback", u"HideAgedSpeakers",
                                                u"TrackServerUsers"}));
}

TEST_F(SettingsTest, NonzeroCountsAsYesAndTwoValuesAreInverse) {
  {
    RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
    ASSERT_TRUE(key.SetDword(u"HideWhenTSClosed", 1));
    // The largest DWORD, which also has to count as yes, as 2 and 5 do below.
    ASSERT_TRUE(key.SetDword(u"ShowUserPerms", 0xFFFFFFFFu));
    ASSERT_TRUE(key.SetDword(u"NoRegisterCallback", 2));
    ASSERT_TRUE(key.SetDword(u"HideAgedSpeakers", 5));
    ASSERT_TRUE(key.SetDword(u"TrackServerUsers", 1));
  }
  appSettings settings;
  Murmurel::loadSettings(settings);
  EXPECT_EQ(flagsOf(settings), kOpposite);

  // Written back as 1, whatever nonzero number was read.
  Murmurel::saveSettings(settings);
  EXPECT_EQ(StoredDword(u"HideAgedSpeakers"), 1u);
  EXPECT_EQ(StoredDword(u"ShowUserPerms"), 1u);
  EXPECT_EQ(StoredDword(u"NoRegisterCallback"), 1u);
}

TEST_F(SettingsTest, HideAgedSpeakersFiveIsReadAsSetAndWrittenBackAsOne) {
  {
    RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
    ASSERT_TRUE(key.SetDword(u"HideAgedSpeakers", 5));
  }
  appSettings settings;
  Murmurel::loadSettings(settings);
  Murmurel::saveSettings(settings);
  EXPECT_FALSE(settings.showAgedSpeakers);
  EXPECT_EQ(StoredDword(u"HideAgedSpeakers"), 1u);
  // Only the stored value moves its field away from the defaults: 5 in HideAgedSpeakers turns
  // showAgedSpeakers off, and the four missing values leave theirs at the default.
  EXPECT_EQ(flagsOf(settings), (Flags{false, false, true, false, false}));
}

TEST_F(SettingsTest, WronglyTypedValuesTakeTheDefaultAndAreReplacedByDwords) {
  {
    RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
    ASSERT_TRUE(key.SetString(u"TrackServerUsers", u"1"));
    // These bytes would read as 1 if the type were ignored, as would the string above, so a field
    // that stays false shows that the type decides.
    ASSERT_TRUE(key.Set(u"ShowUserPerms", {ValueType::Binary, {1, 0, 0, 0}}));
    // A REG_DWORD of the wrong size is no DWORD either.
    ASSERT_TRUE(key.Set(u"HideWhenTSClosed", {ValueType::Dword, {1, 0}}));
  }
  // The defaults apply whatever the fields held before.
  appSettings settings = settingsOf(kOpposite);
  Murmurel::loadSettings(settings);
  EXPECT_FALSE(settings.trackServerUsers);
  EXPECT_FALSE(settings.showUserPerms);
  EXPECT_FALSE(settings.hideWhenTSClosed);
  // The two values that are missing get their defaults too.
  EXPECT_EQ(flagsOf(settings), kDefaults);

  Murmurel::saveSettings(settings);
  RegistryKey key = RegistryKey::OpenForRead(Hive::CurrentUser, kKey);
  std::optional<platform::RegistryValue> track = key.Query(u"TrackServerUsers");
  ASSERT_TRUE(track.has_value());
  EXPECT_EQ(track->type, ValueType::Dword);
  EXPECT_EQ(platform::ValueAsDword(*track), 0u);
  EXPECT_EQ(StoredDword(u"ShowUserPerms"), 0u);
  EXPECT_EQ(StoredDword(u"HideWhenTSClosed"), 0u);
}

TEST_F(SettingsTest, SavedSettingsLoadBack) {
  // A mix of on and off rather than one of the two constant sets. On disk NoRegisterCallback
  // becomes 1 and HideAgedSpeakers 0, so an inversion missing from either the load or the save
  // would change the result.
  const Flags stored{true, false, false, true, true};
  Murmurel::saveSettings(settingsOf(stored));
  appSettings settings;
  Murmurel::loadSettings(settings);
  EXPECT_EQ(flagsOf(settings), stored);
}

// Unlike a missing key, a key that cannot be opened leaves the fields as they were instead of
// setting defaults. Both calls still return true, so the return value does not tell a caller that
// nothing was read or written.
TEST_F(SettingsTest, KeyThatCannotBeOpenedChangesAndWritesNothing) {
  const std::string file = platform::RegistryHiveFile(Hive::CurrentUser);
  if (file.empty()) GTEST_SKIP() << "needs a hive the stand-in cannot read";
  const std::string unreadable = "no registry here\n";
  {
    std::ofstream out(file, std::ios::binary);
    out << unreadable;
  }
  appSettings settings = settingsOf(kOpposite);
  EXPECT_TRUE(Murmurel::loadSettings(settings));
  EXPECT_EQ(flagsOf(settings), kOpposite);
  EXPECT_TRUE(Murmurel::saveSettings(settings));
  EXPECT_EQ(readFile(file), unreadable);
}

TEST_F(SettingsTest, FourQuestionsWithTheirTextsAndDefaults) {
  ScriptedResponder responder(
      {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::No, MessageAnswer::Yes});
  appSettings settings;
  // Set against its default, so that the check at the end can tell a value that was kept from one
  // that was reset.
  settings.registerCallback = false;
  EXPECT_TRUE(Murmurel::askSettingsQuestions(settings));

  const std::u16string texts[] = {
      u"Do you want to hide the addon when TeamSpeak is not running?",
      u"Do you want to show user permissions on the channel join list?",
      u"Do you want to continue showing speakers that have stopped speaking for a brief time?",
      u"Do you want to report when a user joins/leaves the server?"};
  // The defaults match the default settings: No for hiding, permissions and reporting, Yes for
  // continuing to show speakers.
  const DefaultButton defaults[] = {DefaultButton::Second, DefaultButton::Second,
                                    DefaultButton::First, DefaultButton::Second};
  ASSERT_EQ(responder.seen.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const MessageBoxRequest& box = responder.seen[i];
    EXPECT_EQ(box.text, texts[i]) << i;
    EXPECT_EQ(box.title, u"Murmurel Options") << i;
    EXPECT_EQ(box.buttons, platform::MessageButtons::YesNoCancel) << i;
    EXPECT_EQ(box.defaultButton, defaults[i]) << i;
    EXPECT_TRUE(box.topmost) << i;
  }
  // registerCallback is not asked and keeps its value.
  EXPECT_EQ(flagsOf(settings), (Flags{false, true, false, false, true}));
  EXPECT_EQ(StoredDword(u"HideWhenTSClosed"), 1u);
  EXPECT_EQ(StoredDword(u"ShowUserPerms"), 0u);
  // The third answer was No to continuing to show speakers, so the inverted value is stored as 1.
  EXPECT_EQ(StoredDword(u"HideAgedSpeakers"), 1u);
  EXPECT_EQ(StoredDword(u"TrackServerUsers"), 1u);
  EXPECT_EQ(StoredDword(u"NoRegisterCallback"), 1u);
}

// The answers must be held back until the fourth is in. In the first case Yes to hiding comes
// before the Cancel, and hideWhenTSClosed must still be false afterwards. The last case shows that
// an answer other than Yes or No, here Ok, stops the questions too.
TEST_F(SettingsTest, CancelOrClosingAtAnyQuestionChangesAndSavesNothing) {
  struct Case {
    std::vector<MessageAnswer> answers;
    size_t asked;
  };
  const Case cases[] = {
      {{MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel}, 3},
      {{MessageAnswer::Cancel}, 1},
      {{MessageAnswer::Closed}, 1},
      {{MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Cancel}, 4},
      {{MessageAnswer::Yes, MessageAnswer::Ok}, 2},
  };
  for (const Case& c : cases) {
    ScriptedResponder responder(c.answers);
    appSettings settings;
    EXPECT_FALSE(Murmurel::askSettingsQuestions(settings));
    EXPECT_EQ(responder.seen.size(), c.asked);
    EXPECT_EQ(flagsOf(settings), kDefaults);
    // The cases share one sandbox, so a key written by any case would still be there for the later
    // ones. This check therefore has to hold after each.
    EXPECT_FALSE(RegistryKey::OpenForRead(Hive::CurrentUser, kKey).IsOpen())
        << "nothing may be written";
  }
}

TEST_F(SettingsTest, EnterAtEveryQuestionAnswersNoNoYesNo) {
  EnterResponder responder;
  appSettings settings = settingsOf(kOpposite);
  EXPECT_TRUE(Murmurel::askSettingsQuestions(settings));
  EXPECT_EQ(responder.asked, 4);
  // Starting from the opposite set, the four asked fields all change, and registerCallback stays
  // false because no question covers it.
  EXPECT_EQ(flagsOf(settings), (Flags{false, false, false, true, false}));
  EXPECT_EQ(StoredDword(u"HideAgedSpeakers"), 0u);
  EXPECT_EQ(StoredDword(u"HideWhenTSClosed"), 0u);
}

}  // namespace

}  // namespace Murmurel::test

namespace Murmurel::test {

namespace {

// The voice client's settings: read, never written at a start; a value of
// the wrong type or range takes the default.
TEST_F(SettingsTest, VoiceClientSettingsAreMissingAtFirstAndStayMissing) {
  appSettings settings;
  Murmurel::loadSettings(settings);
  EXPECT_EQ(settings.clientQueryPort, 25639u);
  EXPECT_EQ(settings.voiceClient, Murmurel::voiceClientChoice::automatic);
  // The save must not add the voice client's values even though the fields hold defaults, so the
  // three names are still absent afterwards.
  Murmurel::saveSettings(settings);
  RegistryKey key = RegistryKey::OpenForRead(Hive::CurrentUser, kKey);
  ASSERT_TRUE(key.IsOpen());
  for (const char16_t* name : {u"ClientQueryPort", u"ClientQueryKey", u"VoiceClient"}) {
    EXPECT_FALSE(key.Query(name).has_value());
  }
}

TEST_F(SettingsTest, VoiceClientSettingsTakeTheirDefaultWhenOutOfRangeOrOfAnotherType) {
  using choice = Murmurel::voiceClientChoice;
  struct Row {
    uint32_t port;  // 0x10000 and up: stored as a string instead
    std::u16string client;
    uint32_t expectedPort;
    choice expectedClient;
  };
  // The rows cover both ends of the accepted ports, 1 and 65535, and two that fall back to 25639:
  // 0 is out of range, and 70000 is stored with the wrong type. The client names show that case
  // does not matter, as TS2 gives ts2, and that an unknown name such as ts5? gives automatic.
  const Row rows[] = {
      {10011, u"ts3", 10011, choice::ts3},
      {0, u"TS2", 25639, choice::ts2},
      {70000, u"Auto", 25639, choice::automatic},
      {65535, u"ts5?", 65535, choice::automatic},
      {1, u"", 1, choice::automatic},
  };
  RegistryKey key = RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey);
  // Each row overwrites both values and loads into new settings, so nothing carries over from the
  // row before.
  for (const Row& r : rows) {
    if (r.port == 70000) {
      key.SetString(u"ClientQueryPort", u"70000");
    } else {
      key.SetDword(u"ClientQueryPort", r.port);
    }
    key.SetString(u"VoiceClient", r.client);
    appSettings settings;
    Murmurel::loadSettings(settings);
    EXPECT_EQ(settings.clientQueryPort, r.expectedPort) << r.port;
    EXPECT_EQ(settings.voiceClient, r.expectedClient) << r.port;
  }
}

// The key is read from the registry at each call and not through appSettings, so a stored key
// shows at once without a load. Replacing the string with a DWORD makes the read give the same
// result as before anything was stored.
TEST_F(SettingsTest, TheClientQueryKeyIsStoredAndReadAnew) {
  EXPECT_EQ(Murmurel::readClientQueryKey(), u"");
  ASSERT_TRUE(Murmurel::storeClientQueryKey(u"ABCD-EFGH-1234"));
  EXPECT_EQ(Murmurel::readClientQueryKey(), u"ABCD-EFGH-1234");
  RegistryKey::CreateOrOpen(Hive::CurrentUser, kKey).SetDword(u"ClientQueryKey", 5);
  EXPECT_EQ(Murmurel::readClientQueryKey(), u"");
}

}  // namespace

}  // namespace Murmurel::test
