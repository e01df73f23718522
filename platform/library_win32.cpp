/*
 * Loads libraries by bare name or by path, resolves and frees them, and finds the module that
 * holds an address. Both loading functions first ask SafeSearchSupported and then go either
 * through the search flags or through full paths with an emptied DLL directory. Either way Load
 * does the work and turns a failure into a code and its text. The emptied DLL directory is a
 * setting of the whole process and stays in force afterwards.
 */
#include <windows.h>

#include <atomic>
#include <string>

#include "platform/library.h"
#include "platform/text.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

namespace {

// Forces the fallback on a system that has the flags. It is read at each load, so a change takes
// effect at the next one.
std::atomic<bool> pretendUnsupported{false};

// The safe search flags came with the loader update that added
// AddDllDirectory; without it LoadLibraryExW refuses them (87).
bool SafeSearchSupported() {
  if (pretendUnsupported.load()) return false;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel != nullptr && GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system makes the buffer and stores its address in `text`, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
  // arguments are passed for them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string wide = length > 0 && text != nullptr
                            ? std::u16string(reinterpret_cast<const char16_t*>(text), length)
                            : std::u16string();
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break; without it the text can be continued, as
  // LoadThroughFullPaths does with the library's name.
  while (!wide.empty() && (wide.back() == u'\r' || wide.back() == u'\n' || wide.back() == u' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return "system error " + std::to_string(code);
  return Utf16ToUtf8(wide);
}

void* Load(const std::u16string& file, DWORD flags, libraryError& error) {
  HMODULE module = LoadLibraryExW(AsWide(file), nullptr, flags);
  if (module == nullptr) {
    // Read before anything else, because the calls inside SystemText can overwrite the thread's
    // last error. On success `error` stays as the caller left it.
    DWORD code = GetLastError();
    error = libraryError{code, SystemText(code)};
  }
  return module;
}

std::u16string SystemFolder() {
  std::u16string buffer(MAX_PATH, u'\0');
  UINT length = GetSystemDirectoryW(AsWritableWide(buffer), MAX_PATH);
  // On success the length excludes the closing null; when the buffer is too small it is the size
  // needed, so MAX_PATH or more means nothing usable was written.
  if (length == 0 || length >= MAX_PATH) return {};
  buffer.resize(length);
  return buffer + u"\\";
}

bool IsFile(const std::u16string& file) {
  DWORD attributes = GetFileAttributesW(AsWide(file));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Without the safe flags: the same two folders, each by full path. The
// empty DLL directory takes the current directory out of the search the
// library's own dependencies go through.
void* LoadThroughFullPaths(const std::u16string& name, libraryError& error) {
  SetDllDirectoryW(L"");
  const std::u16string folders[] = {AnsiToUtf16(ProgramDirectory()), SystemFolder()};
  for (const std::u16string& folder : folders) {
    // An empty folder means its lookup failed. Joined with the name it would give a relative path,
    // which the current directory would resolve.
    if (folder.empty() || !IsFile(folder + name)) continue;
    // The first folder that holds the file decides: if loading fails there, the next is not tried
    // and the caller gets this error. The altered search path makes dependencies start from the
    // library's own folder and needs the full path built here.
    return Load(folder + name, LOAD_WITH_ALTERED_SEARCH_PATH, error);
  }
  error =
      libraryError{ERROR_MOD_NOT_FOUND, SystemText(ERROR_MOD_NOT_FOUND) + " (" + Utf16ToUtf8(name) +
                                            ", beside the program or in System32)"};
  return nullptr;
}

}  // namespace

void* SystemLoadByName(const std::string& bareName, libraryError& error) {
  std::u16string name = AnsiToUtf16(bareName);
  if (!SafeSearchSupported()) return LoadThroughFullPaths(name, error);
  // The program's folder and System32 only: the current directory (and
  // PATH) are left out of the search.
  return Load(name, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, error);
}

// Needs a full path, since both flag sets take the library's folder from it; IsFullPath tells
// whether a path is one.
void* SystemLoadByPath(const std::string& path, libraryError& error) {
  std::u16string wide = AnsiToUtf16(path);
  if (!SafeSearchSupported()) {
    SetDllDirectoryW(L"");
    return Load(wide, LOAD_WITH_ALTERED_SEARCH_PATH, error);
  }
  // The library's own folder serves its dependencies.
  return Load(wide, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32, error);
}

void* SystemResolve(void* handle, const char* exportName) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), exportName));
}

bool SystemFree(void* handle) { return FreeLibrary(static_cast<HMODULE>(handle)) != 0; }

// Accepts "C:\x" and "\\server\share". "C:x" depends on the drive's current folder and "\x" on the
// current drive, so both are turned down.
bool IsFullPath(const std::string& path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && separator(path[2])) {
    return true;
  }
  return path.size() >= 3 && separator(path[0]) && separator(path[1]);
}

void PretendSafeSearchUnsupportedForTesting(bool pretend) { pretendUnsupported.store(pretend); }

// A module's handle is its base address. UNCHANGED_REFCOUNT takes no reference, so there is
// nothing to free, but the result holds only while the module stays loaded.
const void* ModuleBaseOf(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

// The end is one past the image: base 0x10000000 with a size of 0x5000 ends at 0x10005000. An
// address outside every module gives an empty span.
moduleSpan ModuleSpanOf(const void* address) {
  const void* base = ModuleBaseOf(address);
  if (base == nullptr) return {};
  // The image's size from its own headers, which the loader mapped.
  const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(base) +
                                                              dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return {};
  return {base, static_cast<const char*>(base) + nt->OptionalHeader.SizeOfImage};
}

std::string ProgramDirectory() {
  std::u16string buffer(MAX_PATH, u'\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD length =
        GetModuleFileNameW(nullptr, AsWritableWide(buffer), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the buffer's size returned, so only a smaller length is
    // complete. Six attempts go from 260 up to 8320 characters.
    if (length < buffer.size()) {
      buffer.resize(length);
      size_t slash = buffer.find_last_of(u"\\/");
      if (slash == std::u16string::npos) return {};
      // The separator stays, so a file name can be appended directly.
      buffer.resize(slash + 1);
      return Utf16ToAnsi(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace Murmurel::platform
