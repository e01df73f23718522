#include <shlobj.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

extern const char kLogLineEnd[] = "\r\n";
extern const char kLogSeparator = '\\';

std::string DefaultLogFolder() {
  std::u16string base(32768, u'\0');
  DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", AsWritableWide(base),
                                         static_cast<DWORD>(base.size()));
  if (length > 0 && length < base.size()) {
    base.resize(length);
  } else {
    base.assign(MAX_PATH, u'\0');
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                         AsWritableWide(base)) != S_OK) {
      return {};
    }
    base.resize(base.find(u'\0'));
  }
  if (base.empty()) return {};
  if (base.back() == u'\\' || base.back() == u'/') base.pop_back();
  return Utf16ToUtf8(base) + "\\Murmurel";
}

// The user's local application data carries the user's own access rules,
// and every folder there is made with them: none needs a fallback.
std::string FallbackLogFile() { return {}; }

bool MakeLogFolder(const std::string& folder, std::string& notPrivate) {
  notPrivate.clear();
  const std::u16string wide = Utf8ToUtf16(folder);
  if (wide.empty()) return false;
  // Each missing folder of the path, from the root down.
  for (size_t at = wide.find_first_of(u"\\/", 3);; at = wide.find_first_of(u"\\/", at + 1)) {
    const std::u16string part = wide.substr(0, at);
    // A part that exists or cannot be made is checked only at the end.
    CreateDirectoryW(AsWide(part), nullptr);
    if (at == std::u16string::npos) break;
  }
  DWORD attributes = GetFileAttributesW(AsWide(wide));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

uint64_t LogFileSize(const std::string& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(AsWide(Utf8ToUtf16(file)), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool AppendToLogFile(const std::string& file, const std::string& bytes) {
  if (InjectedFailure(InjectedCall::FileOpen, file)) return false;
  // Shared for reading and deleting, so a reader never stops the writer.
  HANDLE handle = CreateFileW(AsWide(Utf8ToUtf16(file)), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = GetFileType(handle) == FILE_TYPE_DISK &&
            !InjectedFailure(InjectedCall::FileWrite, file) &&
            WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size();
  CloseHandle(handle);
  return ok;
}

bool ReplaceLogFile(const std::string& from, const std::string& to) {
  if (InjectedFailure(InjectedCall::FileRename, from)) return false;
  return MoveFileExW(AsWide(Utf8ToUtf16(from)), AsWide(Utf8ToUtf16(to)),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace Murmurel::platform
