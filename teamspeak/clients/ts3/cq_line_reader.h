// ClientQuery's framing: text lines. The client ends each line with "\n\r"
// (line feed first), commands may end with "\n" alone, so lines are split
// at "\n" and carriage returns at either end are dropped. A line longer
// than kLineLimit is a peer that is not what it seems: the reader refuses
// it instead of growing without end.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace Murmurel {

class cqLineReader {
 public:
  static constexpr std::size_t kLineLimit = 64 * 1024;

  // Hands every complete, non-empty line to onLine (the view lives until
  // onLine returns). False when a line grew past kLineLimit: the reader is
  // then empty again and the caller ends the connection.
  template <class OnLine>
  bool feed(const char* data, std::size_t size, OnLine&& onLine) {
    std::size_t at = 0;
    while (at < size) {
      const void* found = std::memchr(data + at, '\n', size - at);
      const std::size_t end =
          found == nullptr ? size
                           : static_cast<std::size_t>(static_cast<const char*>(found) - data);
      if (pending_.size() + (end - at) > kLineLimit) {
        reset();
        return false;
      }
      if (found == nullptr) {
        pending_.append(data + at, end - at);
        return true;
      }
      std::string_view line;
      if (pending_.empty()) {
        line = std::string_view(data + at, end - at);
      } else {
        pending_.append(data + at, end - at);
        line = pending_;
      }
      line = trimmed(line);
      if (!line.empty()) onLine(line);
      pending_.clear();
      at = end + 1;
    }
    return true;
  }

  void reset() { pending_.clear(); }
  std::size_t pendingSize() const { return pending_.size(); }

 private:
  static std::string_view trimmed(std::string_view line) {
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::string pending_;
};

}  // namespace Murmurel
