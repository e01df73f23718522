/*
 * Starts a child with CreateProcessW and keeps its process handle, which serves for waiting,
 * reading the exit code and killing. Start joins the arguments into one command line, quoted so
 * that the child's C runtime splits it back into the same words. The open handle keeps the exit
 * code readable after the end and the id from being reused.
 */
#include <windows.h>

#include "platform/failure_injection.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

struct ChildProcess::State {
  HANDLE process;
  DWORD id;
};

namespace {

// One argument as the C runtime splits command lines: quoted when it holds
// blanks or quotes, backslashes before a quote doubled.
void AppendQuoted(std::u16string& line, const std::u16string& word) {
  // An empty word must be quoted too, or it would vanish from the command line.
  if (!word.empty() && word.find_first_of(u" \t\"") == std::u16string::npos) {
    line += word;
    return;
  }
  line += u'"';
  size_t backslashes = 0;
  for (char16_t c : word) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Two backslashes before a quote become 2 * 2 + 1 = 5, the last one escaping the quote.
    // Backslashes before other characters are copied unchanged.
    if (c == u'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, u'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled; otherwise the last one
  // would escape it.
  line.append(backslashes * 2, u'\\');
  line += u'"';
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  ChildProcess child;
  const std::u16string path = AnsiToUtf16(program);
  std::u16string line;
  AppendQuoted(line, path);
  for (const std::string& argument : arguments) {
    line += u' ';
    AppendQuoted(line, AnsiToUtf16(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (InjectedFailure(InjectedCall::Spawn, program) ||
      !CreateProcessW(AsWide(path), AsWritableWide(line), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return child;
  }
  CloseHandle(info.hThread);
  child.state_ = new State{info.hProcess, info.dwProcessId};
  return child;
}

uint32_t ChildProcess::Id() const { return state_ != nullptr ? state_->id : 0; }

std::optional<int> ChildProcess::WaitForExit(uint32_t milliseconds) {
  if (state_ == nullptr) return std::nullopt;
  if (WaitForSingleObject(state_->process, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(state_->process, &code)) return std::nullopt;
  return static_cast<int>(code);
}

bool ChildProcess::Kill() {
  if (state_ == nullptr) return false;
  if (WaitForSingleObject(state_->process, 0) == WAIT_OBJECT_0) return true;
  // TerminateProcess returns before the process has ended, so the wait below confirms the end, for
  // at most 10 seconds.
  TerminateProcess(state_->process, 1);
  return WaitForSingleObject(state_->process, 10000) == WAIT_OBJECT_0;
}

void ChildProcess::Release(State*& state) {
  if (state != nullptr) CloseHandle(state->process);
  delete state;
  state = nullptr;
}

}  // namespace Murmurel::platform
