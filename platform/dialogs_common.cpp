#include <atomic>
#include <cctype>
#include <optional>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/dialogs.h"
#include "platform/failure_injection.h"
#include "platform/text.h"

namespace Murmurel::platform {

// The per-OS file shows the box for real.
MessageAnswer SystemShowMessageBox(const MessageBoxRequest& request);

namespace {

// Not owned: a responder must stay alive until it is replaced and calls already inside it have
// returned.
std::atomic<DialogResponder*> g_responder{nullptr};

constexpr int kMaxPromptRounds = 5;

// The answer for Enter. An Ok box ignores defaultButton; a Yes/No/Cancel box with Second gives No.
MessageAnswer DefaultAnswer(const MessageBoxRequest& request) {
  if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  switch (request.defaultButton) {
    case DefaultButton::First:
      return MessageAnswer::Yes;
    case DefaultButton::Second:
      return MessageAnswer::No;
    case DefaultButton::Third:
      break;
  }
  return MessageAnswer::Cancel;
}

// Trims blanks and a carriage return, so " Yes\r" becomes "yes"; a blank line becomes empty, which
// counts as Enter.
std::string Normalized(const std::string& line) {
  size_t begin = line.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = line.find_last_not_of(" \t\r");
  std::string word = line.substr(begin, end - begin + 1);
  // Without the unsigned cast, a UTF-8 byte above 0x7F could reach tolower as a negative number,
  // which is undefined.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

std::string Choices(const MessageBoxRequest& request) {
  if (request.buttons == MessageButtons::Ok) return "[Enter] OK: ";
  static const char* const kNames[] = {"yes", "no", "cancel"};
  MessageAnswer fallback = DefaultAnswer(request);
  int index = fallback == MessageAnswer::Yes ? 0 : fallback == MessageAnswer::No ? 1 : 2;
  return std::string("[y]es / [n]o / [c]ancel (Enter: ") + kNames[index] + "): ";
}

}  // namespace

MessageAnswer ShowMessageBox(const MessageBoxRequest& request) {
  MessageAnswer answer = MessageAnswer::Closed;
  if (!InjectedFailure(InjectedCall::Dialog, Utf16ToUtf8(request.title))) {
    DialogResponder* responder = g_responder.load();
    answer = responder != nullptr ? responder->Answer(request) : SystemShowMessageBox(request);
  }
  // What the box had to say is not lost with it.
  if (answer == MessageAnswer::Closed) {
    LogLine("a message box could not be shown; it said: " + Utf16ToUtf8(request.text));
  }
  return answer;
}

void SetDialogResponderForTesting(DialogResponder* responder) { g_responder.store(responder); }

MessageAnswer ClosedBoxAnswer(MessageButtons buttons) {
  return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

MessageAnswer PromptForAnswer(const MessageBoxRequest& request, const ReadLineFunction& readLine,
                              const WriteFunction& write) {
  write("\n" + Utf16ToUtf8(request.title) + "\n" + Utf16ToUtf8(request.text) + "\n");
  for (int round = 0; round < kMaxPromptRounds; ++round) {
    write(Choices(request));
    std::optional<std::string> line = readLine();
    if (!line) break;
    std::string word = Normalized(*line);
    // An Ok box accepts whatever line was typed, so it never asks twice.
    if (word.empty() || request.buttons == MessageButtons::Ok) return DefaultAnswer(request);
    if (word == "y" || word == "yes") return MessageAnswer::Yes;
    if (word == "n" || word == "no") return MessageAnswer::No;
    if (word == "c" || word == "cancel") return MessageAnswer::Cancel;
  }
  // The choices end without a line break, so this one closes the open prompt line.
  write("\n");
  return ClosedBoxAnswer(request.buttons);
}

}  // namespace Murmurel::platform
