// A whole ClientQuery session against the adapter: the input is what the
// client sends (byte 0 chooses whether the greeting comes first, a key,
// and how time moves), fed through the line reader into the session line
// by line, with the mute buttons pressed now and then; after every line
// the model must be bounded and the snapshot sound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "teamspeak/clients/ts3/cq_line_reader.h"
#include "teamspeak/clients/ts3/cq_session.h"
#include "teamspeak/clients/ts3/ts3_client.h"

using namespace Murmurel;

namespace {

const char kGreeting[] =
    "TS3 Client\n\rWelcome\n\rUse the \"auth\" command to authenticate.\n\r"
    "selected schandlerid=1\n\r";

void checkText(const std::u16string& text, const char* what) {
  FUZZ_CHECK(fuzz::isWellFormedUtf16(text), what);
}

void checkSession(cqSession& session, voiceSnapshot& snapshot) {
  FUZZ_CHECK(session.clients().size() <= cqSession::kMostClients, "a model past its bound");
  FUZZ_CHECK(session.output().size() < 64 * 1024, "commands piling up");
  session.output().clear();
  FUZZ_CHECK(session.notes().size() < 10000, "notes piling up");
  for (const std::string& note : session.notes()) {
    FUZZ_CHECK(note.find("FUZZKEY") == std::string::npos, "the key in a log note");
  }
  session.notes().clear();
  if (session.status() != cqStatus::ready) return;
  snapshot.beginPass();
  voiceRequest request;
  request.serverRoster = true;
  request.channelMembers = true;
  fillFromSession(session, request, snapshot);
  FUZZ_CHECK(snapshot.connected, "ready but not connected");
  FUZZ_CHECK(snapshot.serverRoster.count() == session.clients().size(), "a roster not the model");
  FUZZ_CHECK(snapshot.channelRoster.count() <= snapshot.serverRoster.count(),
             "a channel larger than the server");
  checkText(snapshot.serverName, "a server name that is not clean UTF-16");
  checkText(snapshot.channelName, "a channel name that is not clean UTF-16");
  for (const std::u16string& name : snapshot.speakers) {
    checkText(name, "a speaker that is not clean UTF-16");
  }
  // The members are the channel's roster, each once, at most one the user.
  FUZZ_CHECK(snapshot.membersRead, "members asked for, not read");
  FUZZ_CHECK(snapshot.members.size() == snapshot.channelRoster.count(),
             "members other than the channel's roster");
  snapshot.members.sortByName();
  size_t selves = 0;
  for (size_t rank = 0; rank < snapshot.members.size(); ++rank) {
    const channelMember& member = snapshot.members[snapshot.members.byName(rank)];
    checkText(member.name, "a member's name that is not clean UTF-16");
    selves += member.self ? 1 : 0;
    if (rank > 0) {
      const channelMember& before = snapshot.members[snapshot.members.byName(rank - 1)];
      FUZZ_CHECK(before.name < member.name || (before.name == member.name && before.id < member.id),
                 "members out of name and id order");
    }
  }
  FUZZ_CHECK(selves <= 1, "more than one member is the user");
  int32_t last = INT32_MIN;
  for (const rosterEntry& entry : snapshot.serverRoster) {
    FUZZ_CHECK(entry.id > last || last == INT32_MIN, "a roster out of id order");
    last = entry.id;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  uint32_t now = 1000;
  cqSession session((mode & 2) != 0 ? "FUZZKEY-1" : "", now);
  static voiceSnapshot snapshot;
  cqLineReader reader;
  int lines = 0;
  auto onPart = [&](std::string_view line, bool more) {
    session.onLinePart(line, more, now);
    ++lines;
    // Time moves in steps the input picks: past the keep-alive, the answer
    // timeout and the retry now and then.
    if ((mode & 0x30) != 0 && lines % ((mode >> 4) + 1) == 0) {
      now += static_cast<uint32_t>(line.size()) * 97u;
      session.onTime(now);
    }
    if ((mode & 4) != 0 && lines % 7 == 0) session.toggleMic();
    if ((mode & 8) != 0 && lines % 11 == 0) session.toggleSpeaker();
    checkSession(session, snapshot);
  };
  if ((mode & 1) != 0) reader.feedParts(kGreeting, sizeof kGreeting - 1, onPart);
  if (!reader.feedParts(reinterpret_cast<const char*>(data + 1), size - 1, onPart)) return 0;
  now += cqSession::kAnswerTimeoutMs;
  session.onTime(now);
  checkSession(session, snapshot);
  return 0;
}
