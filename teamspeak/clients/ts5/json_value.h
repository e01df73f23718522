// A JSON value as Remote Apps messages need it, and nothing more: null,
// true/false, integers (signed and unsigned 64-bit kept apart, as a peer
// may send either), other numbers (kept as their text, never converted:
// nothing reads them), strings, arrays and objects. An object keeps its
// members sorted by the keys' bytes, one member a key, so lookups are a
// binary search and whatever walks an object (a channel list by parent)
// or writes it sees the keys in that one order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Murmurel {

struct jsonMember;

class jsonValue {
 public:
  enum class kind : uint8_t {
    null,
    boolean,
    integer,          // fits int64_t and was written with a minus
    unsignedInteger,  // fits uint64_t, written without a minus
    otherNumber,      // a fraction, an exponent or out of 64-bit range
    string,
    array,
    object,
    discarded  // what a failed parse gives
  };

  jsonValue() = default;
  static jsonValue boolean(bool value);
  static jsonValue integer(int64_t value);
  static jsonValue unsignedInteger(uint64_t value);
  // A number as written in the text (its digits are not checked here).
  static jsonValue otherNumber(std::string token);
  static jsonValue text(std::string value);
  static jsonValue array();
  static jsonValue object();
  static jsonValue discarded();

  kind type() const { return kind_; }
  bool is_null() const { return kind_ == kind::null; }
  bool is_boolean() const { return kind_ == kind::boolean; }
  // Either integer kind, as a reader of ids asks.
  bool is_number_integer() const { return kind_ == kind::integer || kind_ == kind::unsignedInteger; }
  bool is_number_unsigned() const { return kind_ == kind::unsignedInteger; }
  bool is_string() const { return kind_ == kind::string; }
  bool is_array() const { return kind_ == kind::array; }
  bool is_object() const { return kind_ == kind::object; }
  bool is_discarded() const { return kind_ == kind::discarded; }

  // Each reads its own kind only; another kind reads false, 0 or "".
  bool asBool() const { return kind_ == kind::boolean && number_ != 0; }
  // An unsigned integer past INT64_MAX reads as its bits.
  int64_t asInt() const { return is_number_integer() ? static_cast<int64_t>(number_) : 0; }
  uint64_t asUnsigned() const { return is_number_integer() ? number_ : 0; }
  // A string's bytes, or an other number's token.
  const std::string& asString() const { return text_; }

  // Items of an array, members of an object, 0 for any other kind.
  size_t size() const { return kind_ == kind::array ? items_.size() : members_.size(); }
  bool empty() const { return size() == 0; }
  // The member of that key or the item at that index, a null value when
  // there is none.
  const jsonValue& operator[](std::string_view key) const;
  const jsonValue& operator[](size_t index) const;

  // Array: its items (none for any other kind).
  const std::vector<jsonValue>& items() const { return items_; }
  std::vector<jsonValue>::const_iterator begin() const { return items_.begin(); }
  std::vector<jsonValue>::const_iterator end() const { return items_.end(); }
  void push_back(jsonValue item);

  // Object: its members sorted by key (none for any other kind).
  const std::vector<jsonMember>& members() const { return members_; }
  // The member of that key, or null when there is none or this is no object.
  const jsonValue* find(std::string_view key) const;
  // Sets a member, replacing one of the same key; makes a null an object.
  void set(std::string key, jsonValue value);
  // After members were added in any order (a parser's appends): sorted by
  // key, and of two members with one key the later one kept.
  void sortMembers();
  std::vector<jsonMember>& unsortedMembers() { return members_; }

 private:
  kind kind_ = kind::null;
  uint64_t number_ = 0;  // boolean, integer, unsignedInteger
  std::string text_;     // string, otherNumber
  std::vector<jsonValue> items_;
  std::vector<jsonMember> members_;
};

struct jsonMember {
  std::string key;
  jsonValue value;
};

// Bytes of the valid UTF-8 sequence at text[at] (at < text.size()), or 0
// when it is broken or a lone byte of 0x80 and up; `taken` is then how many
// bytes the broken start spans (at least 1): the next byte may begin a
// sequence of its own. An ASCII byte is a sequence of 1.
size_t utf8SequenceAt(std::string_view text, size_t at, size_t& taken);

}  // namespace Murmurel
