// Message boxes, with a seam through which tests give the answers.
#pragma once

#include <string>

namespace platform {

enum class MessageButtons { Ok, YesNoCancel };
enum class DefaultButton { First, Second, Third };
// Closed: the box was closed without choosing (Escape, or no one to ask).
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

}  // namespace platform
