#include <windows.h>

#include <string>
#include <utility>

#include "platform/failure_injection.h"
#include "platform/file_read.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {

class fileHandle {
 public:
  explicit fileHandle(HANDLE handle) : handle_(handle) {}
  ~fileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  fileHandle(const fileHandle&) = delete;
  fileHandle& operator=(const fileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

}  // namespace

FileReadResult ReadSmallFile(const std::string& utf8Path, std::size_t mostBytes,
                             std::string& content) {
  if (InjectedFailure(InjectedCall::FileOpen, utf8Path)) return FileReadResult::Failed;
  const std::u16string path = Utf8ToUtf16(utf8Path);
  if (path.empty()) return FileReadResult::Missing;
  // Shared for writing and deleting, so the program that owns the file is
  // never kept from it by our read. Backup semantics let a folder open too,
  // so what has the name is told by what was opened, not by a look before.
  const fileHandle file(CreateFileW(AsWide(path), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    return IsMissing(GetLastError()) ? FileReadResult::Missing : FileReadResult::Failed;
  }
  // A pipe or a device (a console, a serial port) opens by a file's name too.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return FileReadResult::NotAFile;
  BY_HANDLE_FILE_INFORMATION about{};
  if (!GetFileInformationByHandle(file.get(), &about)) return FileReadResult::Failed;
  if ((about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileReadResult::NotAFile;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return FileReadResult::Failed;
  if (static_cast<unsigned long long>(size.QuadPart) > mostBytes) return FileReadResult::TooLarge;
  // Read until the end rather than up to the size seen: a file that grew
  // after the check is still caught by the limit.
  std::string text;
  text.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[4096];
  for (;;) {
    DWORD step = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &step, nullptr)) return FileReadResult::Failed;
    if (step == 0) break;
    if (step > mostBytes - text.size()) return FileReadResult::TooLarge;
    text.append(chunk, step);
  }
  content = std::move(text);
  return FileReadResult::Read;
}

bool IsRegularFile(const std::string& utf8Path) {
  const std::u16string path = Utf8ToUtf16(utf8Path);
  if (path.empty()) return false;
  // A pipe has no attributes to read (and opening one would connect to
  // it); a folder says so.
  const DWORD attributes = GetFileAttributesW(AsWide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  // A device name (NUL, CON) can come with a plain file's attributes: only
  // the handle tells. Opened for no access at all, so nothing is shared
  // away from the file's owner.
  const fileHandle file(CreateFileW(AsWide(path), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.get() != INVALID_HANDLE_VALUE && GetFileType(file.get()) == FILE_TYPE_DISK;
}

}  // namespace Murmurel::platform
