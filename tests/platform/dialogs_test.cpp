/*
 * Exercises the message-box layer without a person, by two separate routes. In the first, a
 * scripted responder is registered globally, ShowMessageBox hands it the request, and the test
 * checks both the returned answer and the request it received. In the second, PromptForAnswer
 * pulls typed lines from a queue through one callback and pushes its text out through another, so
 * a whole terminal dialogue runs in memory. The registration outlives a single call and has to be
 * undone by the test that made it.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace Murmurel::test {

namespace {

using platform::DefaultButton;
using platform::MessageAnswer;
using platform::MessageBoxRequest;
using platform::MessageButtons;

// Stores a copy of the request, so its fields can still be checked after ShowMessageBox has
// returned.
class RecordingResponder : public platform::DialogResponder {
 public:
  MessageAnswer Answer(const MessageBoxRequest& request) override {
    seen.push_back(request);
    return answer;
  }
  // No is neither the default button of the request below (the third, Cancel) nor the closed-box
  // answer, so getting it back shows that it came from here.
  MessageAnswer answer = MessageAnswer::No;
  std::vector<MessageBoxRequest> seen;
};

TEST(Dialogs, TheResponderAnswersInsteadOfAPerson) {
  RecordingResponder responder;
  platform::SetDialogResponderForTesting(&responder);
  MessageBoxRequest request;
  request.text = u"Question?";
  request.title = u"Title";
  request.buttons = MessageButtons::YesNoCancel;
  request.defaultButton = DefaultButton::Third;
  request.topmost = true;
  MessageAnswer answer = platform::ShowMessageBox(request);
  // Unregister before the checks: ASSERT_EQ leaves the test on failure, and the registered pointer
  // would then outlive this local responder.
  platform::SetDialogResponderForTesting(nullptr);

  EXPECT_EQ(answer, MessageAnswer::No);
  ASSERT_EQ(responder.seen.size(), 1u);
  EXPECT_EQ(responder.seen[0].text, u"Question?");
  EXPECT_EQ(responder.seen[0].title, u"Title");
  EXPECT_EQ(responder.seen[0].buttons, MessageButtons::YesNoCancel);
  EXPECT_EQ(responder.seen[0].defaultButton, DefaultButton::Third);
  EXPECT_TRUE(responder.seen[0].topmost);
}

TEST(Dialogs, ClosedBoxAnswersAsWindows) {
  EXPECT_EQ(platform::ClosedBoxAnswer(MessageButtons::YesNoCancel), MessageAnswer::Cancel);
  EXPECT_EQ(platform::ClosedBoxAnswer(MessageButtons::Ok), MessageAnswer::Ok);
}

struct PromptCase {
  MessageButtons buttons;
  DefaultButton defaultButton;
  std::vector<std::string> lines;  // what the person types; then end of input
  MessageAnswer expected;
};

// An empty queue yields nullopt, which the prompt takes as end of input, so a short list of lines
// cannot hang the test.
MessageAnswer runPrompt(const PromptCase& c, std::string* shown = nullptr) {
  std::deque<std::string> input(c.lines.begin(), c.lines.end());
  MessageBoxRequest request;
  request.text = u"Do you want it?";
  request.title = u"Murmurel Options";
  request.buttons = c.buttons;
  request.defaultButton = c.defaultButton;
  std::string output;
  MessageAnswer answer = platform::PromptForAnswer(
      request,
      [&]() -> std::optional<std::string> {
        if (input.empty()) return std::nullopt;
        std::string line = input.front();
        input.pop_front();
        return line;
      },
      [&](const std::string& text) { output += text; });
  if (shown) *shown = output;
  return answer;
}

TEST(Dialogs, TerminalPromptReadsAnswersAndTakesEnterAsTheDefault) {
  const auto Ync = MessageButtons::YesNoCancel;
  // Answers are trimmed and matched in either case, so " NO\r" is No. An unknown word asks again,
  // but not forever: after five "?" the later "y" is never taken and the result is Cancel.
  const PromptCase cases[] = {
      {Ync, DefaultButton::First, {""}, MessageAnswer::Yes},
      {Ync, DefaultButton::Second, {""}, MessageAnswer::No},
      {Ync, DefaultButton::Third, {"  "}, MessageAnswer::Cancel},
      {Ync, DefaultButton::Second, {"y"}, MessageAnswer::Yes},
      {Ync, DefaultButton::First, {" NO\r"}, MessageAnswer::No},
      {Ync, DefaultButton::First, {"Cancel"}, MessageAnswer::Cancel},
      {Ync, DefaultButton::First, {"maybe", "n"}, MessageAnswer::No},
      // End of input closes the box.
      {Ync, DefaultButton::First, {}, MessageAnswer::Cancel},
      {Ync, DefaultButton::First, {"?", "?", "?", "?", "?", "y"}, MessageAnswer::Cancel},
      {MessageButtons::Ok, DefaultButton::First, {"anything"}, MessageAnswer::Ok},
      {MessageButtons::Ok, DefaultButton::First, {}, MessageAnswer::Ok},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(runPrompt(cases[i]), cases[i].expected) << "case " << i;
  }
}

TEST(Dialogs, TerminalPromptShowsTitleTextAndTheDefault) {
  std::string shown;
  runPrompt({MessageButtons::YesNoCancel, DefaultButton::Second, {""}, MessageAnswer::No}, &shown);
  EXPECT_NE(shown.find("Murmurel Options"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Do you want it?"), std::string::npos) << shown;
  // The second button of YesNoCancel is No, so the hint has to name that one.
  EXPECT_NE(shown.find("(Enter: no)"), std::string::npos) << shown;
}

}  // namespace

}  // namespace Murmurel::test
