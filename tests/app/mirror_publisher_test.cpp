// What a pass tells the mirror: the speakers as line 3 shows them, with
// their age, and nothing listed while not connected.
#include "app/mirror_publisher.h"

#include <gtest/gtest.h>

#include <string>

#include "teamspeak/aging_user_list.h"
#include "teamspeak/voice_client.h"

namespace Murmurel::test {

namespace {

struct Publisher : ::testing::Test {
  Publisher() {
    info.connected = true;
    info.speakers = &speakers;
    info.channelEvents = &channelEvents;
    info.serverEvents = &serverEvents;
  }
  Murmurel::mirrorState publish(bool showAged) {
    Murmurel::mirrorState state;
    Murmurel::fillMirrorState({info, lines, 128, showAged, false, true, false, "ts2"}, state);
    return state;
  }
  std::string names(const Murmurel::mirrorState& state) {
    std::string text;
    for (const auto& s : state.speakers) {
      text += std::string(s.name.begin(), s.name.end()) + "/" + std::to_string(s.age) + " ";
    }
    return text;
  }
  Murmurel::agingUserList speakers, channelEvents, serverEvents;
  Murmurel::tsDisplayInfo info;
  std::array<std::u16string, 4> lines;
};

TEST_F(Publisher, SpeakersAsLineThreeShowsThemWithTheirAge) {
  // The list's order: the newest first, the aged after those speaking now.
  speakers.insertFront({u"Old", 4});
  speakers.insertFront({u"Older", 2});
  speakers.insertFront({u"Bob", 0});
  speakers.insertFront({u"Alice", 0});
  EXPECT_EQ(names(publish(true)), "Alice/0 Bob/0 Older/2 Old/4 ");
  EXPECT_EQ(names(publish(false)), "Alice/0 Bob/0 ");
  EXPECT_TRUE(publish(true).micMuted);

  info.connected = false;
  info.connection = Murmurel::connectionState::disconnected;
  info.connectionText = u"Disconnected";
  const Murmurel::mirrorState gone = publish(true);
  EXPECT_TRUE(gone.speakers.empty());
  EXPECT_FALSE(gone.micMuted);
  EXPECT_TRUE(gone.running);
  info.connection = Murmurel::connectionState::notRunning;
  info.connectionText = u"TS Not Running";
  EXPECT_FALSE(publish(true).running);
}

TEST_F(Publisher, NoSpeakerWhoseNameStartsPastTheEndOfTheLine) {
  struct Case {
    size_t third;       // length of the third name
    size_t listed;      // speakers on the page
  };
  // 100 + ", " + 100 + ", " + third + ", ": "D" starts at 206 + third.
  for (const Case& c : {Case{48, 4}, Case{49, 3}}) {
    speakers = Murmurel::agingUserList();
    for (const std::u16string& name : {std::u16string(u"E"), std::u16string(u"D"),
                                       std::u16string(c.third, u'c'), std::u16string(100, u'b'),
                                       std::u16string(100, u'a')}) {
      speakers.insertFront({name, 0});
    }
    EXPECT_EQ(publish(true).speakers.size(), c.listed) << c.third;
  }
  // An aged name starts after its bracket.
  speakers = Murmurel::agingUserList();
  for (const std::u16string& name : {std::u16string(u"D"), std::u16string(47, u'c'),
                                     std::u16string(100, u'b'), std::u16string(100, u'a')}) {
    speakers.insertFront({name, name == u"D" ? 1 : 0});
  }
  EXPECT_EQ(publish(true).speakers.size(), 4u);  // "(" at 253, "D" at 254
}

}  // namespace

}  // namespace Murmurel::test
