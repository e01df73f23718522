// ClientQuery's framing: text lines. The client ends each line with "\n\r"
// (line feed first), commands may end with "\n" alone, so lines are split
// at "\n" and carriage returns at either end are dropped. A line longer
// than kLineLimit is a peer that is not what it seems: the reader refuses
// it instead of growing without end, unless it is a list: then feedParts
// hands it on in parts that end at a "|" (each within kLineLimit), so an
// answer listing a whole server needs no more memory than one part.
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

  // As feed, but a line longer than kLineLimit that has a "|" in every
  // kLineLimit bytes goes on in parts: onPart(part, more) with more true
  // for every part but the line's last; parts are the line's "|" entries,
  // whole, the "|" between two parts left out. False when a line has no
  // "|" within kLineLimit bytes (an entry past the limit, or no list).
  template <class OnPart>
  bool feedParts(const char* data, std::size_t size, OnPart&& onPart) {
    std::size_t at = 0;
    while (at < size) {
      const void* found = std::memchr(data + at, '\n', size - at);
      const std::size_t end =
          found == nullptr ? size
                           : static_cast<std::size_t>(static_cast<const char*>(found) - data);
      while (pending_.size() + (end - at) > kLineLimit) {
        const std::size_t room = kLineLimit - pending_.size();
        pending_.append(data + at, room);
        at += room;
        const std::size_t bar = pending_.rfind('|');
        if (bar == std::string::npos) {
          reset();
          return false;
        }
        std::string_view part(pending_.data(), bar);
        if (!continued_) part = trimmedFront(part);
        onPart(part, true);
        continued_ = true;
        pending_.erase(0, bar + 1);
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
      line = continued_ ? trimmedBack(line) : trimmed(line);
      if (continued_ || !line.empty()) onPart(line, false);
      pending_.clear();
      continued_ = false;
      at = end + 1;
    }
    return true;
  }

  void reset() {
    pending_.clear();
    continued_ = false;
  }
  std::size_t pendingSize() const { return pending_.size(); }

 private:
  static std::string_view trimmedFront(std::string_view line) {
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    return line;
  }
  static std::string_view trimmedBack(std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  static std::string_view trimmed(std::string_view line) {
    return trimmedBack(trimmedFront(line));
  }

  std::string pending_;
  // A part of the line under way was handed on already.
  bool continued_ = false;
};

}  // namespace Murmurel
