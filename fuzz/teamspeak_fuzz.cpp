// TeamSpeak's answers from the fuzz input: the stand-in's byte mode decides
// every call's result, count, records, names and error text, and the real
// binding, the TeamSpeak 2 client, tsLink and poll work through them poll after poll. After every
// poll the aging lists, the rosters and the line texts must be sound.
//
// Input: byte 0 the settings (bit 0 showUserPerms, bit 1 trackServerUsers,
// bit 2 hides aged speakers) and in bits 3-7 every how many polls a mute
// flag is toggled (0: never); byte 1 how many polls follow once the stream
// is used up (tailPolls); byte 2 every how many polls trackServerUsers flips
// (0: never); the rest is the stand-in's stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fuzz/fuzz_check.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "sim/teamspeak/control.h"
#include "teamspeak/aging_user_list.h"
#include "teamspeak/clients/ts2/ts2_client.h"
#include "teamspeak/display_info.h"
#include "teamspeak/poll.h"
#include "teamspeak/ts_link.h"

// The fuzz entry stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

using Murmurel::agingUserList;
using Murmurel::playerRoster;
using Murmurel::tsDisplayInfo;
using Murmurel::tsLink;

constexpr int kMostStreamPolls = 5000;

// The polls after the stream, which let entries age out. Most inputs get a
// short tail (0 to 7 polls); the top eighth of the byte's values gives 40 to
// 288, past the speakers' and the events' age limits. A tail that grew
// with the byte made the average input run a hundred quiet polls, most of
// the target's time, for ages nothing looks at.
int tailPollsFor(uint8_t byte) {
  if (byte < 0xE0) return byte & 7;
  return Murmurel::kSpeakerAgeLimit + (byte - 0xE0) * 8;
}

bool hasZero(const std::u16string& text) { return text.find(u'\0') != std::u16string::npos; }

void checkText(const std::u16string& text, const char* what) {
  FUZZ_CHECK(Murmurel::fuzz::isWellFormedUtf16(text), what);
  FUZZ_CHECK(!hasZero(text), what);
}

// Names unique, the entries of this poll (age 0) in front, none past its
// limit. Linear in the list: the lists grow to thousands of entries, and a
// pairwise name check took most of the target's time.
void checkAging(const agingUserList& list, int32_t limit, bool events) {
  std::unordered_set<std::u16string_view> names;
  names.reserve(list.size());
  bool agedSeen = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Murmurel::agingUserInfo& entry = list.at(i);
    FUZZ_CHECK(entry.age >= 0 && entry.age <= limit, "an entry older than its limit");
    if (entry.age == 0) {
      FUZZ_CHECK(!agedSeen, "a fresh entry behind an aged one");
    } else {
      agedSeen = true;
    }
    FUZZ_CHECK(names.insert(entry.name).second, "two entries with one name");
    checkText(entry.name, "an aging entry that is not clean UTF-16");
    if (events) {
      FUZZ_CHECK(!entry.name.empty() && (entry.name[0] == u'+' || entry.name[0] == u'-'),
                 "an event without its + or -");
    }
  }
}

void checkRoster(const playerRoster* roster) {
  if (roster == nullptr) return;
  FUZZ_CHECK(roster->count() <= static_cast<std::size_t>(Murmurel::kRemoteCapacity),
             "a roster larger than one answer");
  for (const rosterEntry& entry : *roster) {
    checkText(entry.name, "a roster name that is not clean UTF-16");
  }
}

bool endsWithCount(const std::u16string& line, std::size_t count) {
  std::u16string tail = u" (";
  for (char digit : std::to_string(count)) tail += static_cast<char16_t>(digit);
  tail += u')';
  return line.size() >= tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

void checkPoll(const tsLink& link, const tsDisplayInfo& info, bool trackServer) {
  checkAging(*info.speakers, Murmurel::kSpeakerAgeLimit, false);
  checkAging(*info.channelEvents, Murmurel::kEventAgeLimit, true);
  checkAging(*info.serverEvents, Murmurel::kEventAgeLimit, true);

  checkRoster(link.prevChannelRoster.get());
  checkRoster(link.prevServerRoster.get());

  for (const std::u16string* line : {&info.statusLine, &info.channelLine, &info.speakersLine,
                                     &info.eventsLine, &info.ownName, &info.connectionText}) {
    checkText(*line, "a line that is not clean UTF-16");
  }
  FUZZ_CHECK(info.speakers->size() <= 128, "more speakers kept than line 3 can show");
  FUZZ_CHECK(info.speakerCount >= 0 && info.speakerCount <= Murmurel::kRemoteCapacity,
             "a speaker count outside one answer");
  if (!info.connected) {
    FUZZ_CHECK(info.speakerCount == 0 && info.channelLine.empty() && info.speakersLine.empty() &&
                   info.eventsLine.empty(),
               "lines left while not connected");
    return;
  }
  FUZZ_CHECK(link.prevChannelRoster != nullptr, "connected without a channel roster");
  FUZZ_CHECK(endsWithCount(info.channelLine, link.prevChannelRoster->count()),
             "the channel line does not count the channel roster");
  if (trackServer) {
    FUZZ_CHECK(link.prevServerRoster != nullptr, "tracking the server without its roster");
    FUZZ_CHECK(endsWithCount(info.statusLine, link.prevServerRoster->count()),
               "the status line does not count the server roster");
  }
}

// MURMUREL_FUZZ_TRACE=1 prints every poll's lines, to look into a finding.
void trace(int polls, const tsDisplayInfo& info) {
  static const bool on = platform::EnvironmentValue("MURMUREL_FUZZ_TRACE").has_value();
  if (!on) return;
  std::fprintf(stderr, "poll %d %s [%s] [%s] [%s] [%s] (%s)\n", polls,
               info.connected ? "connected" : "not connected",
               platform::Utf16ToUtf8(info.statusLine).c_str(),
               platform::Utf16ToUtf8(info.channelLine).c_str(),
               platform::Utf16ToUtf8(info.speakersLine).c_str(),
               platform::Utf16ToUtf8(info.eventsLine).c_str(),
               platform::Utf16ToUtf8(info.connectionText).c_str());
}

struct rig {
  rig() {
    // The settings' defaults; each input sets the three the poll reads.
    auto ts2 = std::make_unique<Murmurel::ts2Client>();
    const bool bound = ts2->bound();
    link = std::make_unique<tsLink>(Murmurel::appSettings{}, std::move(ts2), bound);
    FUZZ_CHECK(sim.loaded() && link->bound, "the TeamSpeak stand-in is not beside the program");
  }
  ~rig() { link.reset(); }

  Murmurel::sim::control sim;
  std::unique_ptr<tsLink> link;
};

rig& theRig() {
  static rig one;
  return one;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  rig& r = theRig();
  tsLink& link = *r.link;

  // A fresh start, as a new process would have it.
  link.prevChannelRoster.reset();
  link.prevServerRoster.reset();
  link.lastChannelName.clear();
  link.settings.showUserPerms = (data[0] & 1) != 0;
  link.settings.trackServerUsers = (data[0] & 2) != 0;
  link.settings.showAgedSpeakers = (data[0] & 4) == 0;
  const int toggleEvery = data[0] >> 3;
  const int tailPolls = tailPollsFor(data[1]);
  const int flipTrackEvery = data[2];

  agingUserList speakers;
  agingUserList channelEvents;
  agingUserList serverEvents;
  tsDisplayInfo info;
  info.speakers = &speakers;
  info.channelEvents = &channelEvents;
  info.serverEvents = &serverEvents;

  r.sim.reset();
  r.sim.startBytes(data + 3, size - 3);
  int tail = 0;
  for (int polls = 1; polls <= kMostStreamPolls + tailPolls && tail <= tailPolls; ++polls) {
    if (flipTrackEvery != 0 && polls % flipTrackEvery == 0) {
      link.settings.trackServerUsers = !link.settings.trackServerUsers;
    }
    const bool trackServer = link.settings.trackServerUsers;
    Murmurel::poll(link, info);
    trace(polls, info);
    checkPoll(link, info, trackServer);
    if (toggleEvery != 0 && polls % toggleEvery == 0) {
      if (polls % (2 * toggleEvery) == 0) {
        link.client().toggleSpeaker();
      } else {
        link.client().toggleMic();
      }
      checkText(static_cast<Murmurel::ts2Client&>(link.client()).storage.scratch.errorText,
                "a connection text that is not clean UTF-16");
    }
    if (r.sim.bytesLeft() == 0) ++tail;
  }
  r.sim.stopBytes();
  return 0;
}
