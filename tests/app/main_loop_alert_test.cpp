// The alert: a changed, non-empty line 4 raises the page for 3000 ms worth
// of passes; and the cut of every line to 255 characters.
#include <gtest/gtest.h>

#include <string>

#include "app/main_loop.h"
#include "platform/text.h"
#include "tests/support/applet_fixture.h"

namespace Murmurel::test {

namespace {

using Murmurel::kPriorityAlert;
using Murmurel::kPriorityNormal;

// 29 bytes, one short of the record's field.
std::string longName(int index) {
  std::string name = "Player" + std::to_string(index);
  name.resize(29, 'x');
  return name;
}

std::vector<uint32_t> window(size_t alerts, size_t normals) {
  std::vector<uint32_t> expected = repeated(kPriorityAlert, alerts);
  std::vector<uint32_t> rest = repeated(kPriorityNormal, normals);
  expected.insert(expected.end(), rest.begin(), rest.end());
  return expected;
}

TEST_F(AppletLoop, AJoinRaisesThePageForSixtyPassesAndANewTextStartsAnotherWindow) {
  start();
  passesUntilShown();
  passes(3);
  EXPECT_EQ(prioritiesFrom(0), repeated(kPriorityNormal, frameCount()));

  sim.addPlayer(2, "Alice", 1);
  size_t first = frameCount();
  passes(70);
  EXPECT_EQ(loop().lineText(3), u"+Alice");
  EXPECT_EQ(prioritiesFrom(first), window(60, 10));

  sim.addPlayer(3, "Bob", 1);
  first = frameCount();
  passes(65);
  EXPECT_EQ(loop().lineText(3), u"+Bob, +Alice");
  EXPECT_EQ(prioritiesFrom(first), window(60, 5));
}

TEST_F(AppletLoop, ALineThatTurnsEmptyRaisesNothingAndResetsTheCounter) {
  start();
  passesUntilShown();
  sim.addPlayer(2, "Alice", 1);
  passes(61);
  EXPECT_EQ(loop().alertCounter(), 60);
  // The join is listed for 200 polls; the pass after that has line 4 empty.
  size_t first = frameCount();
  for (int i = 0; i < 300 && !loop().lineText(3).empty(); ++i) passes(1);
  ASSERT_EQ(loop().lineText(3), u"");
  EXPECT_EQ(loop().alertCounter(), 0);
  EXPECT_EQ(prioritiesFrom(first), repeated(kPriorityNormal, frameCount() - first));

  // Not connected: line 4 is emptied, and no alert comes of it either.
  sim.addPlayer(3, "Bob", 1);
  passes(2);
  EXPECT_EQ(manager().frames().back().priority, kPriorityAlert);
  sim.setState(Murmurel::sim::control::notRunning);
  passes(1);
  EXPECT_EQ(loop().lineText(3), u"");
  EXPECT_EQ(manager().frames().back().priority, kPriorityNormal);
}

TEST_F(AppletLoop, ALineOf300CharactersReachesItsObjectAsItsFirst255) {
  // Eleven speakers with 29-character names: a speakers line of 339.
  for (int i = 0; i < 11; ++i) {
    sim.addPlayer(10 + i, longName(i), 1);
    sim.setSpeaking(10 + i, true);
  }
  AppletParts& applet = start();
  passesUntilShown();
  // Refreshed in id order, so the highest id stands first. The poll
  // writes the line only as far as it is shown.
  std::u16string whole;
  for (int i = 10; i >= 0; --i) {
    if (!whole.empty()) whole += u", ";
    whole += platform::AnsiToUtf16(longName(i));
  }
  ASSERT_GT(whole.size(), 300u);
  EXPECT_EQ(applet.info.speakersLine, whole.substr(0, 255));
  EXPECT_EQ(loop().lineText(2), whole.substr(0, 255));
  EXPECT_EQ(objectText(2), whole.substr(0, 255));
}

TEST_F(AppletLoop, ALongEventsLineThatStaysTheSameEndsItsAlertAfterSixtyPasses) {
  start();
  passesUntilShown();
  for (int i = 0; i < 11; ++i) sim.addPlayer(10 + i, longName(i), 1);
  const size_t first = frameCount();
  passes(80);
  // Eleven joins of 30 characters: 350 with the commas, of which the poll
  // writes the 255 shown.
  ASSERT_EQ(parts->channelEvents.size(), 11u);
  EXPECT_EQ(parts->info.eventsLine.size(), 255u);
  EXPECT_EQ(loop().lineText(3), parts->info.eventsLine);
  EXPECT_EQ(prioritiesFrom(first), window(60, 20));
}

}  // namespace

}  // namespace Murmurel::test
