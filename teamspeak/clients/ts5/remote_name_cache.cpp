/*
 * Keeps one converted name per client id, converts again only when the UTF-8 text changes, and
 * drops entries the current fill did not ask for once the map has grown well past those present.
 */
#include "teamspeak/clients/ts5/remote_name_cache.h"

#include "platform/text.h"

namespace Murmurel {

const remoteNameCache::name& remoteNameCache::of(int64_t id, const std::string& utf8) {
  name& entry = names_[id];
  entry.seen = fill_;
  if (entry.version == 0 || entry.utf8 != utf8) {
    entry.utf8 = utf8;
    entry.page = platform::Utf8ToUtf16(utf8);
    entry.version = nextVersion_++;
    // Version 0 means "never converted".
    if (nextVersion_ == 0) nextVersion_ = 1;
  }
  return entry;
}

void remoteNameCache::endFill(std::size_t present) {
  // With 10 present, up to 84 entries are left alone.
  if (names_.size() <= 2 * present + 64) return;
  for (auto it = names_.begin(); it != names_.end();) {
    it = it->second.seen == fill_ ? std::next(it) : names_.erase(it);
  }
}

}  // namespace Murmurel
