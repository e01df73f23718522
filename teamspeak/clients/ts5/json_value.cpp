/*
 * Builds, looks up and edits the values that the JSON reader and writer share. The factories start
 * from a null value and fill in the kind plus one payload: booleans and integers in number_,
 * strings and number tokens in text_. Object lookups are binary searches, so set() inserts in
 * sorted place, while members appended through unsortedMembers() need sortMembers() before find()
 * can be relied on. The UTF-8 check at the end works on plain bytes and touches no value.
 */
#include "teamspeak/clients/ts5/json_value.h"

#include <algorithm>
#include <utility>

namespace Murmurel {

jsonValue jsonValue::boolean(bool value) {
  jsonValue made;
  made.kind_ = kind::boolean;
  made.number_ = value ? 1 : 0;
  return made;
}

jsonValue jsonValue::integer(int64_t value) {
  jsonValue made;
  made.kind_ = kind::integer;
  // The sign lives on in the bits: -1 is held as 0xFFFFFFFFFFFFFFFF, and asInt() casts it back.
  made.number_ = static_cast<uint64_t>(value);
  return made;
}

jsonValue jsonValue::unsignedInteger(uint64_t value) {
  jsonValue made;
  made.kind_ = kind::unsignedInteger;
  made.number_ = value;
  return made;
}

jsonValue jsonValue::otherNumber(std::string token) {
  jsonValue made;
  made.kind_ = kind::otherNumber;
  made.text_ = std::move(token);
  return made;
}

jsonValue jsonValue::text(std::string value) {
  jsonValue made;
  made.kind_ = kind::string;
  made.text_ = std::move(value);
  return made;
}

jsonValue jsonValue::array() {
  jsonValue made;
  made.kind_ = kind::array;
  return made;
}

jsonValue jsonValue::object() {
  jsonValue made;
  made.kind_ = kind::object;
  return made;
}

jsonValue jsonValue::discarded() {
  jsonValue made;
  made.kind_ = kind::discarded;
  return made;
}

// A null turns into an array on its first item; a value of any other kind ignores the item without
// a word.
void jsonValue::push_back(jsonValue item) {
  if (kind_ == kind::null) kind_ = kind::array;
  if (kind_ == kind::array) items_.push_back(std::move(item));
}

namespace {

// One shared null for both operator[] overloads, so a miss still returns a valid reference and
// lookups can be chained through absent members.
const jsonValue kNoValue;

bool keyBefore(const jsonMember& member, std::string_view key) { return std::string_view(member.key) < key; }

}  // namespace

const jsonValue* jsonValue::find(std::string_view key) const {
  if (kind_ != kind::object) return nullptr;
  auto at = std::lower_bound(members_.begin(), members_.end(), key, keyBefore);
  return at != members_.end() && at->key == key ? &at->value : nullptr;
}

const jsonValue& jsonValue::operator[](std::string_view key) const {
  const jsonValue* found = find(key);
  return found != nullptr ? *found : kNoValue;
}

const jsonValue& jsonValue::operator[](size_t index) const {
  return kind_ == kind::array && index < items_.size() ? items_[index] : kNoValue;
}

void jsonValue::set(std::string key, jsonValue value) {
  if (kind_ == kind::null) kind_ = kind::object;
  if (kind_ != kind::object) return;
  auto at = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), keyBefore);
  if (at != members_.end() && at->key == key) {
    at->value = std::move(value);
  } else {
    members_.insert(at, jsonMember{std::move(key), std::move(value)});
  }
}

void jsonValue::sortMembers() {
  // Stable, so of equal keys the one read last stays last and wins.
  std::stable_sort(members_.begin(), members_.end(),
                   [](const jsonMember& a, const jsonMember& b) { return a.key < b.key; });
  // Compacts in place: of each run of equal keys only the last is moved down. Keys a, b, b, c keep
  // a, skip the first b, then move the second b to slot 1 and c to slot 2.
  auto kept = members_.begin();
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    auto next = it + 1;
    if (next != members_.end() && next->key == it->key) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  members_.erase(kept, members_.end());
}

size_t utf8SequenceAt(std::string_view text, size_t at, size_t& taken) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  taken = 1;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The second byte has a narrower range after some leads: below 0xA0 after E0, or 0x90 after
    // F0, the form would be overlong; above 0x9F after ED it would be a surrogate, and above 0x8F
    // after F4 it would pass U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  size_t i = 1;
  for (; i < length && at + i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if (c < low || c > high) break;
    // Only the second byte is narrowed; later ones take the full 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
  }
  // For E2 82 41 the loop stops at i = 2, so taken is 2, the result is 0 and the 41 is left for
  // the next call.
  taken = i;
  return i == length ? length : 0;
}

}  // namespace Murmurel
