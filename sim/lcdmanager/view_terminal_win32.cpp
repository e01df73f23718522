#include <windows.h>

#include "platform/text.h"
#include "sim/lcdmanager/view_terminal.h"

namespace Murmurel {

struct viewTerminal::handles {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool raw = false;
  DWORD savedIn = 0;
  DWORD savedOut = 0;
};

std::unique_ptr<viewTerminal> viewTerminal::open() {
  auto h = std::make_unique<handles>();
  h->in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  h->out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (h->in == INVALID_HANDLE_VALUE || h->out == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(h->in, &mode)) {
    if (h->in != INVALID_HANDLE_VALUE) CloseHandle(h->in);
    if (h->out != INVALID_HANDLE_VALUE) CloseHandle(h->out);
    return nullptr;
  }
  return std::unique_ptr<viewTerminal>(new viewTerminal(std::move(h)));
}

viewTerminal::viewTerminal(std::unique_ptr<handles> h) : h_(std::move(h)) {}

viewTerminal::~viewTerminal() {
  leaveRawMode();
  CloseHandle(h_->in);
  CloseHandle(h_->out);
}

bool viewTerminal::enterRawMode() {
  if (h_->raw) return true;
  if (!GetConsoleMode(h_->in, &h_->savedIn) || !GetConsoleMode(h_->out, &h_->savedOut)) return false;
  // Ctrl-C keeps working (ENABLE_PROCESSED_INPUT stays).
  SetConsoleMode(h_->in, h_->savedIn & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  SetConsoleMode(h_->out, h_->savedOut | ENABLE_PROCESSED_OUTPUT | 0x0004 /* virtual terminal */);
  h_->raw = true;
  return true;
}

void viewTerminal::leaveRawMode() {
  if (!h_->raw) return;
  SetConsoleMode(h_->in, h_->savedIn);
  SetConsoleMode(h_->out, h_->savedOut);
  h_->raw = false;
}

int viewTerminal::readKey(uint32_t timeoutMilliseconds) {
  if (WaitForSingleObject(h_->in, timeoutMilliseconds) != WAIT_OBJECT_0) return -1;
  INPUT_RECORD record{};
  DWORD read = 0;
  if (!ReadConsoleInputW(h_->in, &record, 1, &read) || read != 1) return -1;
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return -1;
  wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
  return c ? static_cast<int>(c) : -1;
}

void viewTerminal::write(const std::string& utf8) {
  std::u16string text = platform::Utf8ToUtf16(utf8);
  DWORD written = 0;
  WriteConsoleW(h_->out, reinterpret_cast<const wchar_t*>(text.data()), static_cast<DWORD>(text.size()),
                &written, nullptr);
}

}  // namespace Murmurel
