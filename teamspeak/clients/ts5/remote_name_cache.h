// The Remote Apps names in the page's form, converted once, when a name
// first arrives or changes, on the connection thread: a view made again
// for a talk change finds every name already converted. Each name has a
// version that changes with it, so the pass's roster slots made from an
// unchanged name keep it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Murmurel {

class remoteNameCache {
 public:
  struct name {
    std::string utf8;
    std::u16string page;
    uint32_t version = 0;
    // The fill that last asked for it (names not asked for go).
    uint64_t seen = 0;
  };

  // One view's fill begins: names not asked for in it are forgotten after.
  void beginFill() { ++fill_; }
  const name& of(int64_t id, const std::string& utf8);
  // Forgets names of people gone, once they outnumber the present ones.
  void endFill(std::size_t present);

 private:
  std::map<int64_t, name> names_;
  uint64_t fill_ = 0;
  uint32_t nextVersion_ = 1;
};

}  // namespace Murmurel
