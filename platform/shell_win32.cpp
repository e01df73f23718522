/*
 * Sends a page address or a folder to the shell through Execute, once the port or the folder has
 * passed its check, and asks the system for the program's own path. Text is UTF-16 towards the
 * system and UTF-8 in records and failure sentences.
 */
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "platform/failure_injection.h"
#include "platform/shell.h"
#include "platform/shell_state.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {

// ShellExecuteW with COM set up on this thread for the call, as the shell
// needs for what it may start; true when it says it started something.
bool Execute(const std::u16string& target, std::string& failure) {
  if (ShellFailsForTesting()) {
    failure = "the shell cannot open " + Utf16ToUtf8(target) + " (system error 2)";
    return false;
  }
  RecordShellTarget(Utf16ToUtf8(target));
  // S_OK and S_FALSE (COM already set up here) both need a matching CoUninitialize. A refusal, as
  // when the thread has another COM mode, must have none.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", AsWide(target), nullptr, nullptr, SW_SHOWNORMAL));
  // Read before CoUninitialize, whose own calls could replace it.
  const DWORD error = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  // ShellExecuteW reports success by a value above 32; a 2, say, ends up as "code 2" in the
  // sentence.
  if (result > 32) return true;
  failure = "the shell cannot open " + Utf16ToUtf8(target) + " (code " + std::to_string(result) +
            ", system error " + std::to_string(error) + ")";
  return false;
}

}  // namespace

bool OpenLocalPage(uint16_t port, std::string& failure) {
  if (port == 0) {
    failure = "no port to open";
    return false;
  }
  return Execute(Utf8ToUtf16(LocalPageAddress(port)), failure);
}

bool OpenFolder(const std::string& folder, std::string& failure) {
  const std::u16string wide = Utf8ToUtf16(folder);
  const DWORD attributes =
      wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(AsWide(wide));
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    failure = "no folder " + folder;
    return false;
  }
  return Execute(wide, failure);
}

std::u16string ProgramFilePath(std::string* failure) {
  std::u16string buffer(MAX_PATH, u'\0');
  // The room doubles on each try: 260, 520, 1040, 2080, 4160 and 8320 characters.
  for (int attempt = 0; attempt < 6; ++attempt) {
    const DWORD length =
        InjectedFailure(InjectedCall::ProgramPath)
            ? (SetLastError(ERROR_ACCESS_DENIED), DWORD{0})
            : GetModuleFileNameW(nullptr, AsWritableWide(buffer), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (failure != nullptr) {
        *failure = "the system does not say it: system error " + std::to_string(GetLastError());
      }
      return {};
    }
    // A path that was cut gives a length equal to the buffer's size, so only a smaller one is a
    // whole path.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  if (failure != nullptr) *failure = "it is longer than the room for it";
  return {};
}

}  // namespace Murmurel::platform
