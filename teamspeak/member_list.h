// The members of the user's channel with the states the channel view
// shows: one list per snapshot, kept from pass to pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Murmurel {

// One member of the user's channel as the channel view shows it: the name
// as line 3 shows it (never a permission suffix) and the states the client
// tells of that member.
struct channelMember {
  int32_t id = 0;
  std::u16string name;
  bool self = false;  // the user's own client
  bool speaking = false;
  bool micMuted = false;
  bool speakerMuted = false;
  bool away = false;
};

// The user's channel, kept from pass to pass like nameList: clear() keeps
// every slot and its name's storage. `sortByName` orders a view of it (by
// name, then id) without moving the members, so a slot keeps meeting the
// same member and its name needs no new storage.
class memberList {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }
  // A new last member with every state off and an empty name, to be
  // written in place.
  channelMember& append() {
    if (count_ == members_.size()) members_.emplace_back();
    channelMember& member = members_[count_++];
    member.name.clear();
    member.self = member.speaking = member.micMuted = member.speakerMuted = member.away = false;
    return member;
  }
  const channelMember& operator[](std::size_t index) const { return members_[index]; }
  // The index of the member that stands `rank`-th by name, then id, as the
  // last sortByName() left them.
  std::size_t byName(std::size_t rank) const { return order_[rank]; }
  void sortByName();

 private:
  std::vector<channelMember> members_;
  std::vector<uint32_t> order_;
  std::size_t count_ = 0;
};

}  // namespace Murmurel
