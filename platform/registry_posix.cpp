// The registry stand-in: one .reg file per hive (locations in registry.h).
// Every operation reads the file afresh, once, so other processes' writes
// are seen; changes are read-modify-write under a lock, in-process by a
// mutex and across processes by flock on "<file>.lock".
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/diagnostic_log.h"
#include "platform/failure_injection.h"
#include "platform/private_file_posix.h"
#include "platform/registry.h"
#include "platform/standin/reg_file.h"
#include "platform/text.h"

namespace Murmurel::platform {

struct RegistryKey::State {
  Hive hive;
  std::vector<std::u16string> names;  // the hive's root name first
  bool writable;
};

namespace {

// One per hive, so a batch on one hive never blocks its own thread's calls
// on the other.
std::mutex g_registryMutex[2];
std::mutex& MutexOf(Hive hive) { return g_registryMutex[hive == Hive::CurrentUser ? 0 : 1]; }

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string ConfigFolder() {
  std::string base = EnvOrEmpty("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
      if (const passwd* entry = getpwuid(getuid())) home = entry->pw_dir ? entry->pw_dir : "";
    }
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/murmurel/";
}

// Where the environment puts the hive.
std::string ChosenHiveFile(Hive hive) {
  std::string file =
      EnvOrEmpty(hive == Hive::CurrentUser ? "MURMUREL_HKCU_FILE" : "MURMUREL_HKLM_FILE");
  if (!file.empty()) return file;
  std::string folder = ConfigFolder();
  if (folder.empty()) return {};
  return folder + (hive == Hive::CurrentUser ? "current_user.reg" : "local_machine.reg");
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The hive's file, in a folder of the user's alone: in one others may write
// they could plant a hive (the LCD manager's library path is in HKLM) or
// read the settings. A folder that is there and fails is passed over for
// the private folder (said once); a missing one is made private when
// first written.
std::string HiveFile(Hive hive) {
  std::string file = ChosenHiveFile(hive);
  if (file.empty()) return file;
  struct stat info {};
  const std::string folder = FolderOf(file);
  if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT) return file;
  const std::string problem = FolderPrivacyProblem(folder);
  if (problem.empty()) return file;
  std::string failure;
  std::string fallback = PrivateFilePath(
      hive == Hive::CurrentUser ? u"current_user" : u"local_machine", ".reg", failure);
  SayFallbackOnce("registry." + file, "registry file " + file + " is not used: " + problem +
                                          "; the hive is " +
                                          (fallback.empty() ? failure : fallback) + " instead");
  return fallback;
}

std::u16string RootName(Hive hive) {
  return hive == Hive::CurrentUser ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE";
}


bool MakeFolders(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = FolderOf(folder);
  if (parent != folder && !MakeFolders(parent)) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The hive's folder, made if missing, and still the user's alone.
bool MakePrivateFolders(const std::string& file) {
  return !file.empty() && MakeFolders(FolderOf(file)) &&
         FolderPrivacyProblem(FolderOf(file)).empty();
}

// Holds flock on the hive's lock file; released when it goes out of scope.
class FileLock {
 public:
  // Not held when the lock cannot be had: a hive written without it could
  // lose another process's change.
  explicit FileLock(const std::string& file) {
    const std::string path = file + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      failure_ = std::string("cannot open its lock file: ") + std::strerror(errno);
      return;
    }
    int result = 0;
    do {
      result = InjectedFailure(InjectedCall::Flock, path) ? (errno = ENOLCK, -1)
                                                          : flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      failure_ = std::string("cannot lock it: ") + std::strerror(errno);
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }
  const std::string& failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string failure_;
};

// Says once per file and reason that a hive file is not used: its keys
// cannot be opened and it is never overwritten, so whoever runs the program
// must learn why its settings are not kept. The one place such reports are
// written: stderr and the diagnostic log.
void ReportUnreadableHive(const std::string& file, const std::string& reason) {
  static std::mutex reportedMutex;
  static std::map<std::string, std::string> reported;
  std::lock_guard<std::mutex> guard(reportedMutex);
  std::string& last = reported[file];
  if (last == reason) return;
  last = reason;
  const std::string text = "registry file " + file + " cannot be read whole (" + reason +
                           "); it is left as it is and none of its keys can be opened";
  std::fprintf(stderr, "murmurel: %s\n", text.c_str());
  LogLine(text);
}

// The hive's tree; an empty one when the file does not exist yet, nothing
// when it cannot be read whole. Only a regular file is read: the open does
// not wait (a FIFO put in the file's place would block it until a writer
// comes), follows no link (a write would replace the link anyway) and what
// was opened is checked before reading.
std::optional<regfile::Key> LoadHive(const std::string& file) {
  if (file.empty()) return std::nullopt;
  int fd = InjectedFailure(InjectedCall::FileOpen, file)
               ? (errno = EACCES, -1)
               : open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return regfile::Key();
    ReportUnreadableHive(file, std::string("cannot open: ") + std::strerror(errno));
    return std::nullopt;
  }
  // Checked after opening: what is read is what was checked. A second
  // name is allowed (a user's backup); another owner or a file others may
  // write is not.
  const std::string problem = FilePrivacyProblem(fd, false);
  if (!problem.empty()) {
    close(fd);
    ReportUnreadableHive(file, problem);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  bool ok = true;
  bool tooLarge = false;
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > regfile::kMaxFileBytes) {
      ok = false;
      tooLarge = true;
      break;
    }
  }
  close(fd);
  if (!ok) {
    ReportUnreadableHive(file, tooLarge ? "larger than the limit" : "read failed");
    return std::nullopt;
  }
  regfile::ParseFailure failure;
  std::optional<regfile::Key> root = regfile::Parse(text, &failure);
  if (!root) {
    std::string where =
        failure.line == 0 ? std::string() : "line " + std::to_string(failure.line) + ": ";
    ReportUnreadableHive(file, where + failure.reason);
  }
  return root;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

constexpr char kTemporaryInfix[] = ".tmp-";

// Temporaries are made only under the hive's lock, so one found while the
// lock is held was left by a writer that died before its rename.
void RemoveStaleTemporaries(const std::string& file) {
  const std::string folder = FolderOf(file);
  const std::string prefix = file.substr(file.rfind('/') + 1) + kTemporaryInfix;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    // The infix and mkostemp's six letters, nothing else of the user's.
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      unlink((folder + "/" + name).c_str());
    }
  }
  closedir(listing);
}

// The whole file goes to a temporary beside it, reaches the disk, and only
// then replaces the old one.
// The settings go on in memory for the run when their file cannot be
// written; whoever runs the program hears of it once per file and reason.
void ReportUnwritableHive(const std::string& file, const std::string& reason) {
  static std::mutex reportedMutex;
  static std::map<std::string, std::string> reported;
  std::lock_guard<std::mutex> guard(reportedMutex);
  std::string& last = reported[file];
  if (last == reason) return;
  last = reason;
  const std::string text =
      "registry file " + file + " cannot be written (" + reason + "); it is left as it was";
  std::fprintf(stderr, "murmurel: %s\n", text.c_str());
  LogLine(text);
}

bool SaveHive(const std::string& file, const regfile::Key& root) {
  RemoveStaleTemporaries(file);
  std::string temp = file + kTemporaryInfix + "XXXXXX";
  int fd = InjectedFailure(InjectedCall::FileOpen, temp) ? (errno = EACCES, -1)
                                                          : mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    ReportUnwritableHive(file, std::string("cannot make a temporary file: ") + std::strerror(errno));
    return false;
  }
  bool ok = !InjectedFailure(InjectedCall::FileWrite, file) && WriteAll(fd, regfile::Format(root));
  const char* step = "cannot write";
  if (ok) {
    // Written but not durable is not written: a crash would leave the
    // renamed file empty.
    step = "cannot make it durable";
    ok = InjectedFailure(InjectedCall::Fsync, file) ? (errno = EIO, false) : fsync(fd) == 0;
  }
  ok = close(fd) == 0 && ok;
  if (!ok) errno = errno == 0 ? EIO : errno;
  if (ok) {
    step = "cannot rename";
    ok = InjectedFailure(InjectedCall::FileRename, file) ? (errno = EACCES, false)
                                                         : rename(temp.c_str(), file.c_str()) == 0;
  }
  if (!ok) {
    const int error = errno;
    unlink(temp.c_str());
    ReportUnwritableHive(file, std::string(step) + ": " + std::strerror(error));
    return false;
  }
  int folder = open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

std::optional<std::vector<std::u16string>> KeyNames(Hive hive, const std::u16string& path) {
  std::vector<std::u16string> names{RootName(hive)};
  std::u16string rest = TrimKeyPath(path);
  size_t start = 0;
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\', start);
    std::u16string name = rest.substr(start, slash == std::u16string::npos ? slash : slash - start);
    if (!regfile::IsValidKeyName(name) || names.size() > regfile::kMaxDepth) return std::nullopt;
    names.push_back(std::move(name));
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return names;
}

// The batch this thread has open on each hive (registry.h, RegistryBatch):
// the hive read once, the locks held, whether anything changed.
struct openBatch {
  std::string file;
  std::optional<regfile::Key> root;  // nothing when the file cannot be used
  bool changed = false;
  int depth = 0;
  std::unique_lock<std::mutex> guard;
  std::unique_ptr<FileLock> lock;
};
thread_local openBatch* t_batches[2] = {nullptr, nullptr};

openBatch*& BatchOf(Hive hive) { return t_batches[hive == Hive::CurrentUser ? 0 : 1]; }

// The hive's tree for reading: the batch's, or a fresh reading of the file.
template <typename Read>
auto ReadHive(Hive hive, Read read) {
  if (openBatch* batch = BatchOf(hive)) return read(batch->root ? &*batch->root : nullptr);
  std::optional<regfile::Key> root = LoadHive(HiveFile(hive));
  return read(root ? &*root : nullptr);
}

// Runs `change` on the hive's tree under both locks and saves the result
// when it returns true (the change was made). Inside a batch the change is
// kept for the batch's end.
template <typename Change>
bool ModifyHive(Hive hive, Change change) {
  if (openBatch* batch = BatchOf(hive)) {
    if (!batch->root) return false;
    bool changed = false;
    if (!change(*batch->root, changed)) return false;
    batch->changed = batch->changed || changed;
    return true;
  }
  std::string file = HiveFile(hive);
  if (!MakePrivateFolders(file)) return false;
  std::lock_guard<std::mutex> guard(MutexOf(hive));
  FileLock lock(file);
  if (!lock.held()) {
    ReportUnwritableHive(file, lock.failure());
    return false;
  }
  std::optional<regfile::Key> root = LoadHive(file);
  if (!root) return false;
  bool changed = false;
  if (!change(*root, changed)) return false;
  if (changed) return SaveHive(file, *root);
  RemoveStaleTemporaries(file);
  return true;
}

}  // namespace

// The key's path below its hive, as it was opened.
static std::u16string KeyPathOf(const std::vector<std::u16string>& names) {
  std::u16string path;
  for (size_t i = 1; i < names.size(); ++i) path += (i > 1 ? u"\\" : u"") + names[i];
  return path;
}

RegistryKey RegistryKey::CreateOrOpen(Hive hive, const std::u16string& path) {
  RegistryKey opened;
  std::optional<std::vector<std::u16string>> names = KeyNames(hive, path);
  if (!names) return opened;
  if (InjectedFailure(InjectedCall::RegistryOpen, Utf16ToUtf8(path))) {
    TellRegistryFailure("open", hive, path, kInjectedFailureText);
    return opened;
  }
  bool ok = ModifyHive(hive, [&](regfile::Key& root, bool& changed) {
    regfile::Key* key = &root;
    for (const std::u16string& name : *names) {
      regfile::Key* child = key->FindChild(name);
      if (child == nullptr) {
        child = &key->ChildOrCreate(name);
        changed = true;
      }
      key = child;
    }
    return true;
  });
  if (ok) opened.state_ = new State{hive, std::move(*names), true};
  return opened;
}

RegistryKey RegistryKey::OpenForRead(Hive hive, const std::u16string& path) {
  RegistryKey opened;
  std::optional<std::vector<std::u16string>> names = KeyNames(hive, path);
  if (!names) return opened;
  if (InjectedFailure(InjectedCall::RegistryOpen, Utf16ToUtf8(path))) {
    TellRegistryFailure("open", hive, path, kInjectedFailureText);
    return opened;
  }
  const bool found = ReadHive(
      hive, [&](const regfile::Key* root) { return root != nullptr && root->Find(*names); });
  if (found) opened.state_ = new State{hive, std::move(*names), false};
  return opened;
}

bool RegistryKey::IsOpen() const { return state_ != nullptr; }

std::optional<RegistryValue> RegistryKey::Query(const std::u16string& name) const {
  if (state_ == nullptr) return std::nullopt;
  return ReadHive(state_->hive, [&](const regfile::Key* root) -> std::optional<RegistryValue> {
    const regfile::Key* key = root ? root->Find(state_->names) : nullptr;
    const regfile::NamedValue* value = key ? key->FindValue(name) : nullptr;
    if (value == nullptr) return std::nullopt;
    return value->value;
  });
}

bool RegistryKey::Set(const std::u16string& name, const RegistryValue& value) {
  if (state_ == nullptr || !state_->writable || !regfile::IsValidValueName(name)) return false;
  if (InjectedFailure(InjectedCall::RegistryWrite, Utf16ToUtf8(KeyPathOf(state_->names)))) {
    TellRegistryFailure("write", state_->hive, KeyPathOf(state_->names), kInjectedFailureText);
    return false;
  }
  return ModifyHive(state_->hive, [&](regfile::Key& root, bool& changed) {
    regfile::Key* key = root.Find(state_->names);
    if (key == nullptr) return false;
    // A value set to what it holds already changes nothing: no write.
    const regfile::NamedValue* old = key->FindValue(name);
    if (old != nullptr && old->value.type == value.type && old->value.data == value.data)
      return true;
    key->SetValue(name, value);
    changed = true;
    return true;
  });
}

bool RegistryKey::DeleteValue(const std::u16string& name) {
  if (state_ == nullptr || !state_->writable) return false;
  // Removing a value is a write of its key.
  if (InjectedFailure(InjectedCall::RegistryWrite, Utf16ToUtf8(KeyPathOf(state_->names)))) {
    TellRegistryFailure("write", state_->hive, KeyPathOf(state_->names), kInjectedFailureText);
    return false;
  }
  return ModifyHive(state_->hive, [&](regfile::Key& root, bool& changed) {
    regfile::Key* key = root.Find(state_->names);
    if (key == nullptr) return false;
    changed = key->RemoveValue(name);
    return true;
  });
}

struct RegistryBatch::State {
  Hive hive;
};

RegistryBatch::RegistryBatch(Hive hive) {
  openBatch*& current = BatchOf(hive);
  if (current != nullptr) {
    ++current->depth;
    state_ = new State{hive};
    return;
  }
  auto batch = std::make_unique<openBatch>();
  batch->file = HiveFile(hive);
  batch->depth = 1;
  batch->guard = std::unique_lock<std::mutex>(MutexOf(hive));
  if (MakePrivateFolders(batch->file)) {
    batch->lock = std::make_unique<FileLock>(batch->file);
    if (batch->lock->held()) {
      batch->root = LoadHive(batch->file);
    } else {
      ReportUnwritableHive(batch->file, batch->lock->failure());
    }
  }
  current = batch.release();
  state_ = new State{hive};
}

RegistryBatch::~RegistryBatch() {
  openBatch*& current = BatchOf(state_->hive);
  delete state_;
  if (--current->depth > 0) return;
  std::unique_ptr<openBatch> batch(current);
  current = nullptr;
  if (batch->root && batch->changed) {
    SaveHive(batch->file, *batch->root);
  } else if (batch->lock && batch->lock->held()) {
    RemoveStaleTemporaries(batch->file);
  }
}

std::string RegistryHiveFile(Hive hive) { return HiveFile(hive); }

void RegistryKey::Close() {
  delete state_;
  state_ = nullptr;
}

bool DeleteRegistryKeyTree(Hive hive, const std::u16string& path) {
  std::optional<std::vector<std::u16string>> names = KeyNames(hive, path);
  if (!names || names->size() < 2) return false;
  return ModifyHive(hive, [&](regfile::Key& root, bool& changed) {
    std::u16string last = names->back();
    names->pop_back();
    regfile::Key* parent = root.Find(*names);
    changed = parent != nullptr && parent->RemoveChild(last);
    return true;
  });
}

}  // namespace Murmurel::platform
