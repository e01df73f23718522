// Every decoder of TeamSpeak's records on any bytes, with nothing kept from
// one input to the next: player, channel and user-info records, the server
// name, the error text, the player records of a buffer as many as a count
// from the library says, names and error texts decoded into kept storage,
// the count clamp and the permission suffix.
//
// Input: bytes 0-3 a count, 4-7 a capacity (also the server and channel
// privileges), 8-9 the error text's length; the rest the record bytes,
// zero-padded to the largest record when shorter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/text.h"
#include "teamspeak/clients/ts2/remote_records.h"
#include "teamspeak/clients/ts2/user_perms.h"

namespace {

using namespace Murmurel;

int32_t littleEndian(const uint8_t* bytes) {
  uint32_t value = 0;
  std::memcpy(&value, bytes, 4);  // the fuzz build runs on little-endian x86
  return static_cast<int32_t>(value);
}

// A name field widened from the ANSI code page: the field's bytes up to the
// first zero, each one character, nothing past the field.
void checkField(const std::u16string& text, const uint8_t* field, std::size_t size,
                const char* what) {
  FUZZ_CHECK(fuzz::isWellFormedUtf16(text), what);
  FUZZ_CHECK(text.find(u'\0') == std::u16string::npos, what);
  std::size_t length = 0;
  while (length < size && field[length] != 0) ++length;
  FUZZ_CHECK(text.size() == length, what);
  FUZZ_CHECK(
      text == platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(field), length)),
      what);
}

void checkPlayer(const tsPlayerRecord& player, const uint8_t* record) {
  FUZZ_CHECK(player.playerId == littleEndian(record), "player id not at +0");
  FUZZ_CHECK(player.channelPrivileges == littleEndian(record + 38),
             "channel privileges not at +38");
  FUZZ_CHECK(player.serverPrivileges == littleEndian(record + 42), "server privileges not at +42");
  FUZZ_CHECK(player.playerFlags == littleEndian(record + 46), "flags not at +46");
  checkField(player.nickname, record + 8, kNameFieldSize, "nickname not read within +8..+38");
}

void checkChannel(const tsChannelRecord& channel, const uint8_t* record) {
  FUZZ_CHECK(channel.channelId == littleEndian(record), "channel id not at +0");
  checkField(channel.channelName, record + 20, kNameFieldSize, "channel name not within +20..+50");
}

// The suffix's words, in their order, from the two bit sets.
void checkPerms(int32_t server, int32_t channel) {
  const std::u16string suffix = formatUserPerms(server, channel);
  if (server <= 0) {
    FUZZ_CHECK(suffix.empty(), "a suffix without server privileges");
    return;
  }
  FUZZ_CHECK(suffix.size() >= 2 && suffix.front() == u'(' && suffix.back() == u')',
             "a suffix not in parentheses");
  std::u16string expected;
  auto word = [&](bool on, const char16_t* text) {
    if (!on) return;
    if (!expected.empty()) expected += u' ';
    expected += text;
  };
  word(server & 0x10, u"U");
  word(server & 0x08, u"R");
  word(server & 0x04, u"C");
  word(server & 0x02, u"SA");
  word(server & 0x01, u"SSA");
  if (channel > 0) {
    word(channel & 0x01, u"CA");
    word(channel & 0x04, u"AO");
    word((channel & 0x06) == 0x02, u"O");
    word(channel & 0x10, u"AV");
    word((channel & 0x18) == 0x08, u"V");
  }
  std::u16string words;
  for (char16_t c : std::u16string_view(suffix).substr(1, suffix.size() - 2)) {
    if (c == u' ' && (words.empty() || words.back() == u' ')) continue;
    words += c;
  }
  FUZZ_CHECK(words == expected, "the suffix's words do not follow the privilege bits");
  FUZZ_CHECK(suffix.find(u"  ") == std::u16string::npos, "two spaces in a suffix");
  FUZZ_CHECK(suffix.find(u" U") == std::u16string::npos, "a space before U");
  if (server & 0x01)
    FUZZ_CHECK(suffix.find(u" SSA") != std::u16string::npos, "SSA without its space");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const int32_t count = littleEndian(data);
  const int32_t capacity = littleEndian(data + 4);
  const std::size_t errorLength = static_cast<std::size_t>(data[8] | (data[9] << 8));
  const std::vector<uint8_t> bytes(data + 10, data + size);
  std::vector<uint8_t> padded = bytes;
  padded.resize(std::max(padded.size(), kServerInfoSize), 0);

  checkPlayer(decodePlayerRecord(padded.data()), padded.data());
  checkChannel(decodeChannelRecord(padded.data()), padded.data());

  userInfoBuffer user{};
  std::copy_n(padded.begin(), kUserInfoSize, user.begin());
  const tsUserInfoRecord info = decodeUserInfo(user);
  checkPlayer(info.player, user.data());
  checkChannel(info.channel, user.data() + kPlayerRecordSize);

  serverInfoBuffer server{};
  std::copy_n(padded.begin(), kServerInfoSize, server.begin());
  checkField(decodeServerName(server), server.data(), kNameFieldSize,
             "server name not in its 30 bytes");

  // The error text within the length given, never past the buffer.
  const std::size_t within = std::min(errorLength, bytes.size());
  const std::vector<char> error(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(within));
  checkField(decodeErrorText(error.data(), error.size()),
             reinterpret_cast<const uint8_t*>(error.data()), error.size(),
             "error text not in its buffer");

  const int32_t clamped = clampCount(count, capacity);
  FUZZ_CHECK(clamped >= 0 && clamped <= std::max(capacity, 0), "a count outside 0 .. capacity");
  if (count >= 0 && count <= capacity) FUZZ_CHECK(clamped == count, "a count in range was changed");

  // The records of an answer, as many as asked for and the buffer holds,
  // each decoded at its offset; names decoded into kept storage replace
  // what it held.
  const int32_t fit = static_cast<int32_t>(bytes.size() / kPlayerRecordSize);
  std::u16string kept = u"left from before";
  for (int32_t i = 0; i < clampCount(count, fit); ++i) {
    const uint8_t* record = bytes.data() + static_cast<std::size_t>(i) * kPlayerRecordSize;
    checkPlayer(decodePlayerRecord(record), record);
    decodeNameInto(record + 8, kept);
    checkField(kept, record + 8, kNameFieldSize, "a name decoded into storage not its field's");
  }
  std::u16string keptError = u"an earlier error";
  decodeErrorTextInto(error.data(), error.size(), keptError);
  checkField(keptError, reinterpret_cast<const uint8_t*>(error.data()), error.size(),
             "an error text decoded into storage not its buffer's");

  checkPerms(capacity, count);
  checkPerms(info.player.serverPrivileges, info.player.channelPrivileges);
  return 0;
}
