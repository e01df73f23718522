// Message boxes, with a seam through which tests give the answers.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Murmurel::platform {

enum class MessageButtons { Ok, YesNoCancel };
enum class DefaultButton { First, Second, Third };
// A box closed without choosing (Escape, the close button, end of input on
// the terminal, no terminal at all) answers as Windows does: Cancel for
// Yes/No/Cancel, Ok for Ok. Closed means the box could not be shown at all.
enum class MessageAnswer { Ok, Yes, No, Cancel, Closed };

struct MessageBoxRequest {
  std::u16string text;
  std::u16string title;
  MessageButtons buttons = MessageButtons::Ok;
  DefaultButton defaultButton = DefaultButton::First;
  bool topmost = false;
};

// Shows the box without owner window and waits for the answer. Windows: a
// real message box. Linux: a prompt on the controlling terminal (Enter picks
// the default button); without a terminal, the answer a closed box gives.
MessageAnswer ShowMessageBox(const MessageBoxRequest& request);

// Tests answer boxes here instead of a person: while a responder is set,
// every ShowMessageBox goes to it. Pass nullptr to restore.
class DialogResponder {
 public:
  virtual ~DialogResponder() = default;
  virtual MessageAnswer Answer(const MessageBoxRequest& request) = 0;
};
void SetDialogResponderForTesting(DialogResponder* responder);

// The answer of a box closed without choosing.
MessageAnswer ClosedBoxAnswer(MessageButtons buttons);

// The terminal prompt of the Linux build over any line source (UTF-8), so
// it can be tested on its own. `readLine` gives one line without its end,
// or nothing at end of input. Accepts y/yes, n/no, c/cancel in any case; an
// empty line picks the default button; other lines ask again, five times
// at most, then the box counts as closed.
using ReadLineFunction = std::function<std::optional<std::string>()>;
using WriteFunction = std::function<void(const std::string&)>;
MessageAnswer PromptForAnswer(const MessageBoxRequest& request, const ReadLineFunction& readLine,
                              const WriteFunction& write);

}  // namespace Murmurel::platform
