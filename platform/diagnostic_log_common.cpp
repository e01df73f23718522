#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/diagnostic_log.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace Murmurel::platform {

// The per-OS files supply the file system calls, all by UTF-8 path.
// MakeLogFolder: true when the folder is there (made if missing) and fit
// for the log; false with `notPrivate` empty when it cannot be made, or
// with the reason when it is there but others could write or swap the log.
bool MakeLogFolder(const std::string& folder, std::string& notPrivate);
// The log's file in the program's own private folder, for a folder that is
// not private; empty when the system has none (Windows: the user's local
// application data is already the user's alone).
std::string FallbackLogFile();
// Size of `file` in bytes; 0 when it does not exist.
uint64_t LogFileSize(const std::string& file);
bool AppendToLogFile(const std::string& file, const std::string& bytes);
bool ReplaceLogFile(const std::string& from, const std::string& to);
extern const char kLogLineEnd[];
extern const char kLogSeparator;

namespace {

constexpr size_t kQueueLimit = 512;

// Year, month, day, hour, minute, second of a UTC time, from the count of
// days since 1970 (the civil calendar's own arithmetic, no time zone).
std::string UtcStamp(std::chrono::system_clock::time_point when) {
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Without the C library's formatted printing, which would be the only
  // one in murmurel.exe.
  std::string text;
  auto append = [&text](int64_t value, size_t width, char after) {
    if (value < 0) text += '-';
    const size_t start = text.size();
    AppendDecimal(value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value),
                  text);
    const size_t digits = text.size() - start;
    if (digits < width) text.insert(start, width - digits, '0');
    text += after;
  };
  append(year, 4, '-');
  append(month, 2, '-');
  append(day, 2, ' ');
  append(rest / 3600, 2, ':');
  append(rest / 60 % 60, 2, ':');
  append(rest % 60, 2, 'Z');
  return text;
}

// Control characters (a hostile library's error text may hold line
// breaks) become spaces; the line is cut without splitting a character.
std::string CleanLine(std::string_view text) {
  std::string line(text.substr(0, kLogLineLimit));
  if (text.size() > kLogLineLimit) {
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
      line.pop_back();
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
  }
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

// One line on standard error, where a user starting the program from a
// terminal looks.
void TellStandardError(const std::string& text) {
  const std::string line = "murmurel: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

class logService {
 public:
  void Start(const std::string& folder) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_) return;
    folder_ = folder;
    file_ = folder.empty() ? std::string() : folder + kLogSeparator + kLogFileName;
    topics_.clear();
    queue_.clear();
    dropped_ = 0;
    stopping_ = false;
    // Without a writer the log is off for this run; the caller goes on.
    std::string failure;
    if (!StartThread(writer_, [this] { Run(); }, failure, "log writer")) {
      TellStandardError("the diagnostic log is off: " + failure);
      return;
    }
    running_ = true;
  }

  void Stop() {
    std::thread writer;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!running_) return;
      stopping_ = true;
      writer = std::move(writer_);
    }
    wake_.notify_all();
    writer.join();
    std::lock_guard<std::mutex> hold(mutex_);
    running_ = false;
    file_.clear();
  }

  void Flush() {
    std::unique_lock<std::mutex> hold(mutex_);
    const uint64_t target = queued_;
    written_.wait(hold, [&] { return !running_ || done_ >= target; });
  }

  void Line(std::string_view text) {
    std::string line = UtcStamp(std::chrono::system_clock::now()) + " " + CleanLine(text);
    std::lock_guard<std::mutex> hold(mutex_);
    Enqueue(std::move(line));
  }

  void State(std::string_view topic, std::string_view text) {
    std::string line = CleanLine(text);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!running_) return;
      std::string& last = topics_[std::string(topic)];
      if (last == line) return;
      last = line;
    }
    Line(line);
  }

  std::string File() {
    std::lock_guard<std::mutex> hold(mutex_);
    return running_ ? file_ : std::string();
  }

 private:
  void Enqueue(std::string line) {
    if (!running_ || stopping_) return;
    if (queue_.size() >= kQueueLimit) {
      ++dropped_;
      return;
    }
    queue_.push_back(std::move(line));
    ++queued_;
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
      std::deque<std::string> batch;
      batch.swap(queue_);
      uint64_t dropped = dropped_;
      dropped_ = 0;
      std::string folder = folder_;
      std::string file = file_;
      const bool last = stopping_;
      hold.unlock();
      const size_t queuedLines = batch.size();
      if (dropped > 0)
        batch.push_back("(" + std::to_string(dropped) + " lines dropped: the log fell behind)");
      const bool movedToFallback = Write(folder, file, batch);
      hold.lock();
      if (movedToFallback) {
        folder_ = folder;
        file_ = file;
      }
      done_ += queuedLines;
      written_.notify_all();
      if (last && queue_.empty()) return;
    }
  }

  // Off the callers' threads: any failure here loses the lines and no more.
  // A folder that is there but not private is given up for the program's
  // own private folder (said once, in the new log and on stderr); `folder`
  // and `file` then name the new place and the result is true.
  static bool Write(std::string& folder, std::string& file, std::deque<std::string>& batch) {
    if (file.empty() || batch.empty()) return false;
    std::string notPrivate;
    bool moved = false;
    if (!MakeLogFolder(folder, notPrivate)) {
      if (notPrivate.empty()) return false;
      const std::string fallback = FallbackLogFile();
      const std::string notice = "the log folder is not used: " + notPrivate + "; the log is " +
                                 (fallback.empty() ? std::string("lost") : fallback) + " instead";
      TellStandardError(notice);
      if (fallback.empty()) return false;
      folder = fallback.substr(0, fallback.rfind(kLogSeparator));
      file = fallback;
      moved = true;
      batch.push_front(UtcStamp(std::chrono::system_clock::now()) + " " + CleanLine(notice));
      if (!MakeLogFolder(folder, notPrivate)) return moved;
    }
    std::string bytes;
    for (const std::string& line : batch) {
      if (LogFileSize(file) + bytes.size() + line.size() + 2 > kLogFileLimit) {
        if (!bytes.empty() && !Append(file, bytes)) return moved;
        bytes.clear();
        // A file that cannot be rotated is full: the rest is lost rather
        // than let it grow past its bound.
        if (!ReplaceLogFile(file, file + ".1")) {
          TellOnce("the log " + file + " cannot be rotated; lines are lost");
          return moved;
        }
      }
      bytes += line;
      bytes += kLogLineEnd;
    }
    if (!bytes.empty()) Append(file, bytes);
    return moved;
  }

  static bool Append(const std::string& file, const std::string& bytes) {
    if (AppendToLogFile(file, bytes)) return true;
    TellOnce("the log " + file + " cannot be written; lines are lost");
    return false;
  }

  // The log's own troubles go where a Linux user starting the program
  // from a terminal looks, once per run and kind.
  static void TellOnce(const std::string& text) {
    static std::mutex mutex;
    static std::map<std::string, bool> told;
    std::lock_guard<std::mutex> hold(mutex);
    if (told[text]) return;
    told[text] = true;
    TellStandardError(text);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::thread writer_;
  bool running_ = false;
  bool stopping_ = false;
  std::string folder_;
  std::string file_;
  std::deque<std::string> queue_;
  std::map<std::string, std::string> topics_;
  uint64_t dropped_ = 0;
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
};

// Never destroyed: a line logged from another static's destructor, or a
// writer still running at exit, must not meet a destroyed service.
logService& service() {
  static logService* instance = new logService;
  return *instance;
}

}  // namespace

// A failure of the log (no memory for a line, no thread to write with)
// never reaches the caller: that line, or the log, is lost.
void StartDiagnosticLog(const std::string& folder) {
  try {
    service().Start(folder);
  } catch (...) {
  }
}
void StopDiagnosticLog() {
  try {
    service().Stop();
  } catch (...) {
  }
}
void FlushDiagnosticLog() {
  try {
    service().Flush();
  } catch (...) {
  }
}
void LogLine(std::string_view text) {
  try {
    service().Line(text);
  } catch (...) {
  }
}
void LogState(std::string_view topic, std::string_view text) {
  try {
    service().State(topic, text);
  } catch (...) {
  }
}
std::string DiagnosticLogFile() { return service().File(); }

}  // namespace Murmurel::platform
