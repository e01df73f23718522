/*
 * Drives the console through its input and output handles, or an anonymous pipe in its place. The
 * console flag, set only by Open, decides the path: a console delivers input events and takes
 * UTF-16, while a pipe is polled and carries the bytes unchanged. SetRawModes saves the modes of
 * both handles before it changes either, and RestoreModes writes both back. The Terminal owns the
 * two handles and closes them when it goes.
 */
#include <windows.h>

#include "platform/terminal.h"
#include "platform/text.h"

namespace Murmurel::platform {

namespace {
// ENABLE_VIRTUAL_TERMINAL_PROCESSING: ANSI escapes on the console. Older
// headers lack the name; consoles that do not know it ignore the escapes.
constexpr DWORD kVirtualTerminalOutput = 0x0004;
}  // namespace

struct Terminal::Handles {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool console = false;
  DWORD savedIn = 0;
  DWORD savedOut = 0;
};

std::unique_ptr<Terminal> Terminal::Open() {
  auto handles = std::make_unique<Handles>();
  handles->in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // Read access is asked for on the output too, because querying its mode and its window size
  // needs it.
  handles->out =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  // The mode itself is not used here; the query only proves that the input is a console. On
  // failure just the handles that did open are closed, since no Terminal exists yet to own them.
  if (handles->in == INVALID_HANDLE_VALUE || handles->out == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(handles->in, &mode)) {
    if (handles->in != INVALID_HANDLE_VALUE) CloseHandle(handles->in);
    if (handles->out != INVALID_HANDLE_VALUE) CloseHandle(handles->out);
    return nullptr;
  }
  handles->console = true;
  return std::unique_ptr<Terminal>(new Terminal(std::move(handles)));
}

std::unique_ptr<Terminal> Terminal::OpenPipeForTesting() {
  auto handles = std::make_unique<Handles>();
  // console stays false, which sends ReadKey and Write down their pipe branches and makes
  // SetRawModes and Columns give up at once.
  if (!CreatePipe(&handles->in, &handles->out, nullptr, 0)) return nullptr;
  return std::unique_ptr<Terminal>(new Terminal(std::move(handles)));
}

// The console has no pseudo-terminal the tests could open under Wine.
Terminal::PseudoTerminalForTesting Terminal::OpenPseudoTerminalForTesting() { return {}; }

Terminal::Terminal(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

Terminal::~Terminal() {
  // The modes go back first, while the handles are still open.
  if (rawDepth_ > 0) RestoreModes();
  CloseHandle(handles_->in);
  CloseHandle(handles_->out);
}

bool Terminal::IsTerminal() const {
  DWORD mode = 0;
  return GetConsoleMode(handles_->in, &mode) != 0;
}

bool Terminal::SetRawModes() {
  if (!handles_->console) return false;
  // Both modes are read before either is set, so a failure here leaves the console as it was.
  if (!GetConsoleMode(handles_->in, &handles_->savedIn) ||
      !GetConsoleMode(handles_->out, &handles_->savedOut)) {
    return false;
  }
  // Ctrl-C keeps working: ENABLE_PROCESSED_INPUT stays.
  if (!SetConsoleMode(handles_->in, handles_->savedIn & ~static_cast<DWORD>(ENABLE_LINE_INPUT |
                                                                            ENABLE_ECHO_INPUT))) {
    return false;
  }
  // The result is not checked: the input is raw by now, and raw mode counts as active even if the
  // console refuses the escape flag.
  SetConsoleMode(handles_->out,
                 handles_->savedOut | ENABLE_PROCESSED_OUTPUT | kVirtualTerminalOutput);
  return true;
}

void Terminal::RestoreModes() {
  SetConsoleMode(handles_->in, handles_->savedIn);
  SetConsoleMode(handles_->out, handles_->savedOut);
}

namespace {

// A pipe cannot be waited on: look at it until a byte is there or time is up.
int ReadPipeKey(HANDLE in, uint32_t timeoutMilliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD available = 0;
    // Peeking comes before the time check, so a timeout of 0 still looks once. A failing peek, as
    // on a broken pipe, ends the wait.
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return -1;
    if (available > 0) break;
    // The unsigned difference survives the tick counter's wrap: from 4294967290 to 10 it gives 16
    // milliseconds.
    if (GetTickCount() - start >= timeoutMilliseconds) return -1;
    Sleep(1);
  }
  unsigned char key = 0;
  DWORD read = 0;
  if (!ReadFile(in, &key, 1, &read, nullptr) || read != 1) return -1;
  return key;
}

}  // namespace

int Terminal::ReadKey(uint32_t timeoutMilliseconds) {
  if (!handles_->console) return ReadPipeKey(handles_->in, timeoutMilliseconds);
  if (WaitForSingleObject(handles_->in, timeoutMilliseconds) != WAIT_OBJECT_0) return -1;
  INPUT_RECORD record{};
  DWORD read = 0;
  if (!ReadConsoleInputW(handles_->in, &record, 1, &read) || read != 1) return -1;
  // Mouse, focus and size events, and keys going up, are no keys.
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return -1;
  wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
  // Keys that produce no character, such as Shift or the arrows, carry 0 here and count as no key.
  return c ? static_cast<int>(c) : -1;
}

int Terminal::Columns() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!handles_->console || !GetConsoleScreenBufferInfo(handles_->out, &info)) return 0;
  // Both edges belong to the window, hence the 1: Left 0 and Right 79 make 80 columns. The visible
  // window is measured, not the screen buffer, which can be wider.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool Terminal::Write(const std::string& utf8) {
  if (!handles_->console) {
    size_t done = 0;
    while (done < utf8.size()) {
      DWORD put = 0;
      if (!WriteFile(handles_->out, utf8.data() + done, static_cast<DWORD>(utf8.size() - done),
                     &put, nullptr) ||
          put == 0) {
        return false;
      }
      done += put;
    }
    return true;
  }
  // WriteConsoleW takes UTF-16, so from here on done and put count code units, not bytes: the two
  // bytes of "é" become one unit.
  std::u16string text = Utf8ToUtf16(utf8);
  size_t done = 0;
  while (done < text.size()) {
    DWORD put = 0;
    if (!WriteConsoleW(handles_->out, reinterpret_cast<const wchar_t*>(text.data() + done),
                       static_cast<DWORD>(text.size() - done), &put, nullptr) ||
        put == 0) {
      return false;
    }
    done += put;
  }
  return true;
}

}  // namespace Murmurel::platform
