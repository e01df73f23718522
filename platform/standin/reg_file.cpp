/*
 * Turns registry export text into a tree of keys and back. Parse decodes the bytes, splits them
 * into lines, checks the header and applies each section and value line in order; the first bad
 * line refuses the whole text with its number and a reason. Format walks the tree depth first and
 * writes UTF-8 that Parse reads again. Names are looked up in folded form but keep the spelling
 * they were created with. In a Key, the value list holds the order and the index points into it,
 * so both must change together.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/standin/reg_file.h"
#include "platform/text.h"

namespace Murmurel::platform::regfile {

namespace {

// Parse wants this line exactly, case included, apart from blanks around it; Format writes it
// first.
constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
// Bounds the tree a hostile file can make (each section line may create a
// whole path of keys).
constexpr size_t kMaxKeys = 100000;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// The result is a view into the same characters, so it lives only as long as the text behind it.
std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII and Latin-1 letters to upper case, for example 0xE9 to 0xC9. 0xF7 is the division
// sign, not a letter, and 0xFF has its capital outside Latin-1, so both stay. Letters of other
// scripts are unchanged and so still differ by case.
char16_t FoldChar(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool StartsWithFolded(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldChar(s[i]) != FoldChar(prefix[i])) return false;
  }
  return true;
}

// Refuses what would not survive a write and a read: a zero, a line break, which would split the
// line, and a surrogate without its partner, which UTF-8 cannot carry.
bool HasOnlyStorableChars(std::u16string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c == 0 || c == u'\r' || c == u'\n') return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
      // Steps over the low half of a good pair, which would be refused if met alone: D83D DE00
      // passes as one character.
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// 1..8 hex digits, nothing else.
std::optional<uint32_t> ParseHex32(std::u16string_view s) {
  // Eight digits fill 32 bits exactly, so the shift below loses nothing. "1f" gives 1, then 1 * 16
  // + 15 = 31.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : s) {
    int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

// The text, or nothing when its bytes are not whole in their encoding (an
// odd byte at the end of UTF-16, bytes that are not UTF-8): each would be
// written back as something else.
std::optional<std::u16string> Decode(std::string_view text) {
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
      static_cast<unsigned char>(text[1]) == 0xFE) {
    // The mark itself is two bytes, so an odd total means an odd text.
    if (text.size() % 2 != 0) return std::nullopt;
    std::u16string out;
    out.reserve(text.size() / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      // Low byte first: 41 00 becomes 0x0041.
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i]) |
                                          (static_cast<unsigned char>(text[i + 1]) << 8)));
    }
    return out;
  }
  // The mark is dropped here because Trim would not remove it from in front of the header.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::u16string out = Utf8ToUtf16(text);
  // Only well-formed UTF-8 comes back byte for byte.
  if (Utf16ToUtf8(out) != text) return std::nullopt;
  return out;
}

// The lines are views into the text, which must outlive them. Both "\n" and "\r\n" end a line, and
// a break at the very end adds no empty line.
std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  while (!text.empty()) {
    size_t end = text.find(u'\n');
    std::u16string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without this exit, npos + 1 would wrap to 0 and the loop would never shorten the text.
    if (end == std::u16string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A quoted string at s[pos] == '"'; \\ and \" are the escapes. Leaves pos
// after the closing quote.
bool ReadQuoted(std::u16string_view s, size_t& pos, std::u16string& out) {
  // The opening quote is skipped without a look, so the caller must have checked it. Characters
  // are appended to out, which is not cleared first.
  ++pos;
  while (pos < s.size()) {
    char16_t c = s[pos];
    if (c == u'"') {
      ++pos;
      return true;
    }
    // A backslash before any other character is kept as an ordinary one. In "ab\" the last quote
    // counts as escaped, so the string is unclosed and refused.
    if (c == u'\\' && pos + 1 < s.size() && (s[pos + 1] == u'\\' || s[pos + 1] == u'"')) {
      out.push_back(s[pos + 1]);
      pos += 2;
      continue;
    }
    out.push_back(c);
    ++pos;
  }
  return false;
}

// Comma-separated bytes, continued on the next lines while a line ends in a
// backslash. Advances `line` past the continuation lines it used.
bool ReadHexBytes(const std::vector<std::u16string_view>& lines, size_t& line,
                  std::u16string_view rest, std::vector<uint8_t>& out) {
  for (;;) {
    std::u16string_view part = Trim(rest);
    bool more = !part.empty() && part.back() == u'\\';
    if (more) part.remove_suffix(1);
    // Every byte is two digits; a comma may end a line only when the bytes
    // go on in the next one. Anything else is a damaged (cut) line.
    for (;;) {
      part = Trim(part);
      if (part.empty()) break;
      size_t comma = part.find(u',');
      std::u16string_view token = Trim(part.substr(0, comma));
      // The length is tested first because ParseHex32 would also take one digit or up to eight.
      std::optional<uint32_t> byte = token.size() == 2 ? ParseHex32(token) : std::nullopt;
      if (!byte) return false;
      out.push_back(static_cast<uint8_t>(*byte));
      if (comma == std::u16string_view::npos) break;
      part = part.substr(comma + 1);
      if (!more && Trim(part).empty()) return false;
    }
    // Data that is empty from the start arrives here too, so "hex:" alone is a value of zero
    // bytes.
    if (!more) return true;
    // A backslash on the last line: the bytes were cut off.
    if (line + 1 >= lines.size()) return false;
    // Moves the caller's line as well, so Parse goes on after the last continuation line:
    // "01,02,\" followed by "03" gives three bytes and uses two lines.
    rest = lines[++line];
  }
}

// Stores a string as UTF-16, low byte first, with a terminating zero: "A" becomes 41 00 00 00.
// QuotableString undoes this.
std::vector<uint8_t> StringData(std::u16string_view text) {
  std::vector<uint8_t> data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

// The value part after '='. False when it cannot be read; `remove` for "-".
bool ReadValueData(const std::vector<std::u16string_view>& lines, size_t& line,
                   std::u16string_view rest, RegistryValue& value, bool& remove) {
  std::u16string_view data = Trim(rest);
  remove = false;
  // Only a bare minus removes; a quoted "-" is an ordinary string.
  if (data == u"-") {
    remove = true;
    return true;
  }
  if (!data.empty() && data.front() == u'"') {
    std::u16string text;
    size_t pos = 0;
    // Text after the closing quote makes the line damaged rather than being ignored.
    if (!ReadQuoted(data, pos, text) || !Trim(data.substr(pos)).empty()) return false;
    value.type = ValueType::String;
    value.data = StringData(text);
    return true;
  }
  if (StartsWithFolded(data, u"dword:")) {
    // The digits are not trimmed, so a blank after the colon is refused.
    std::optional<uint32_t> number = ParseHex32(data.substr(6));
    if (!number) return false;
    value.type = ValueType::Dword;
    // Low byte first: dword:0000001f is stored as 1f 00 00 00. AppendValue joins the bytes in the
    // same order.
    value.data = {static_cast<uint8_t>(*number), static_cast<uint8_t>(*number >> 8),
                  static_cast<uint8_t>(*number >> 16), static_cast<uint8_t>(*number >> 24)};
    return true;
  }
  if (StartsWithFolded(data, u"hex:")) {
    value.type = ValueType::Binary;
    return ReadHexBytes(lines, line, data.substr(4), value.data);
  }
  if (StartsWithFolded(data, u"hex(")) {
    // In "hex(2):" the bracket is at 5, so the type is the one character at 4 and the bytes start
    // at 7.
    size_t close = data.find(u')');
    if (close == std::u16string_view::npos || close + 1 >= data.size() || data[close + 1] != u':')
      return false;
    std::optional<uint32_t> type = ParseHex32(data.substr(4, close - 4));
    if (!type) return false;
    // Any 32-bit number is accepted as a type; AppendValue writes it back in the same hex(...)
    // form when it has no shorter one.
    value.type = static_cast<ValueType>(*type);
    return ReadHexBytes(lines, line, data.substr(close + 2), value.data);
  }
  return false;
}

// "[path]" or "[-path]": the key names, or nothing when any is invalid.
std::optional<std::vector<std::u16string>> ReadSectionPath(std::u16string_view inner) {
  while (!inner.empty() && inner.back() == u'\\') inner.remove_suffix(1);
  std::vector<std::u16string> names;
  while (true) {
    size_t slash = inner.find(u'\\');
    std::u16string_view name = inner.substr(0, slash);
    // An empty name is not valid, so "[]" and a doubled backslash in the middle are refused, and a
    // returned path has at least one name. The depth bound also limits how deep AppendKey recurses
    // on a parsed tree.
    if (!IsValidKeyName(name) || names.size() > kMaxDepth) return std::nullopt;
    names.emplace_back(name);
    if (slash == std::u16string_view::npos) break;
    inner.remove_prefix(slash + 1);
  }
  return names;
}

// The string a REG_SZ holds, when it can be written as a quoted string:
// exactly one terminating zero at the end and no characters a line cannot
// carry. Anything else is written as hex(1) so it reads back byte for byte.
std::optional<std::u16string> QuotableString(const std::vector<uint8_t>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  // Stops before the last two bytes, which must be the terminator tested below.
  for (size_t i = 0; i + 2 < data.size(); i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0) return std::nullopt;
  // Also catches a zero inside the text: 41 00 00 00 gives "A", but with two more zero bytes the
  // text holds a zero and goes out as hex.
  if (!HasOnlyStorableChars(text)) return std::nullopt;
  return text;
}

// The reverse of ReadQuoted. Line breaks are not escaped, so the text must already be free of
// them.
void AppendQuoted(std::u16string& out, std::u16string_view text) {
  out.push_back(u'"');
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
  out.push_back(u'"');
}

// Writes exactly the given number of digits, highest first, padding with zeros: 0x1f with 8 digits
// starts at shift 28 and gives 0000001f.
void AppendHex(std::u16string& out, uint32_t value, int digits) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kDigits[(value >> shift) & 0xF]);
  }
}

void AppendValue(std::u16string& out, const NamedValue& named) {
  if (named.name.empty()) {
    out.push_back(u'@');
  } else {
    AppendQuoted(out, named.name);
  }
  out.push_back(u'=');
  const RegistryValue& value = named.value;
  if (value.type == ValueType::String) {
    // A string that cannot be quoted falls through to the hex form at the end.
    if (std::optional<std::u16string> text = QuotableString(value.data)) {
      AppendQuoted(out, *text);
      out.push_back(u'\n');
      return;
    }
  }
  // Data of another length cannot be written as eight digits, so it takes the hex form and keeps
  // its length.
  if (value.type == ValueType::Dword && value.data.size() == 4) {
    // The top byte is cast first because a value of 0x80 or more shifted by 24 would not fit a
    // signed int.
    uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                      (static_cast<uint32_t>(value.data[3]) << 24);
    out += u"dword:";
    AppendHex(out, number, 8);
    out.push_back(u'\n');
    return;
  }
  if (value.type == ValueType::Binary) {
    out += u"hex:";
  } else {
    out += u"hex(";
    uint32_t type = static_cast<uint32_t>(value.type);
    // Finds the fewest digits that hold the type: 2 takes one, 0x12 takes two. Stopping at 8 keeps
    // the shift below 32.
    int digits = 1;
    while (digits < 8 && (type >> (digits * 4)) != 0) ++digits;
    AppendHex(out, type, digits);
    out += u"):";
  }
  // All bytes go on one line, without continuation. Empty data leaves nothing after the colon,
  // which ReadHexBytes reads as zero bytes.
  for (size_t i = 0; i < value.data.size(); ++i) {
    if (i > 0) out.push_back(u',');
    AppendHex(out, value.data[i], 2);
  }
  out.push_back(u'\n');
}

// A key needs a section of its own only when it holds values or has no
// children; other keys are implied by their children's sections. This
// keeps the file no larger than the input that made the tree.
void AppendKey(std::u16string& out, const Key& key, std::u16string& path) {
  // One path buffer serves the whole recursion; cutting it back to this length at the end gives
  // the next sibling its parent's path again.
  size_t mark = path.size();
  if (!path.empty()) path.push_back(u'\\');
  path += key.name();
  if (!key.values().empty() || key.children().empty()) {
    out.push_back(u'[');
    out += path;
    out += u"]\n";
    for (const NamedValue& value : key.values()) AppendValue(out, value);
    out.push_back(u'\n');
  }
  for (const auto& child : key.children()) AppendKey(out, *child.second, path);
  path.resize(mark);
}

}  // namespace

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) c = FoldChar(c);
  return folded;
}

// A backslash separates names in a section line, so a name holding one would read back as two
// keys.
bool IsValidKeyName(std::u16string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength &&
         name.find(u'\\') == std::u16string_view::npos && HasOnlyStorableChars(name);
}

// Unlike a key name it may be empty, which is the default value, and may hold a backslash, which
// is escaped inside the quotes.
bool IsValidValueName(std::u16string_view name) {
  return name.size() <= kMaxValueNameLength && HasOnlyStorableChars(name);
}

// Returns null when there is no such child. Children are held by pointer, so a found key stays in
// place while siblings are added.
Key* Key::FindChild(std::u16string_view name) {
  auto it = children_.find(FoldName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

const Key* Key::FindChild(std::u16string_view name) const {
  auto it = children_.find(FoldName(name));
  return it == children_.end() ? nullptr : it->second.get();
}

Key& Key::ChildOrCreate(const std::u16string& name) {
  // A missing name gets an empty slot, filled on the next line. An existing child is returned as
  // it is, with its first spelling.
  std::unique_ptr<Key>& slot = children_[FoldName(name)];
  if (!slot) slot = std::make_unique<Key>(name);
  return *slot;
}

// The child owns its own children, so the whole subtree goes and pointers into it end.
bool Key::RemoveChild(std::u16string_view name) { return children_.erase(FoldName(name)) > 0; }

const NamedValue* Key::FindValue(std::u16string_view name) const {
  auto it = valueIndex_.find(FoldName(name));
  return it == valueIndex_.end() ? nullptr : &*it->second;
}

void Key::SetValue(const std::u16string& name, RegistryValue value) {
  auto [slot, added] = valueIndex_.try_emplace(FoldName(name));
  if (!added) {
    // A value set again keeps its place in the order and its first spelling; only type and data
    // change.
    slot->second->value = std::move(value);
    return;
  }
  // The index keeps this iterator, so values_ must be a container whose iterators survive changes
  // to other elements.
  slot->second = values_.insert(values_.end(), NamedValue{name, std::move(value)});
}

bool Key::RemoveValue(std::u16string_view name) {
  auto it = valueIndex_.find(FoldName(name));
  if (it == valueIndex_.end()) return false;
  // The list element goes first, because the iterator that finds it is stored in the index entry
  // erased next.
  values_.erase(it->second);
  valueIndex_.erase(it);
  return true;
}

Key* Key::Find(const std::vector<std::u16string>& path) {
  // An empty path finds this key itself, which Parse uses when a top-level key is removed.
  Key* key = this;
  for (const std::u16string& name : path) {
    key = key->FindChild(name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

const Key* Key::Find(const std::vector<std::u16string>& path) const {
  // The cast is sound because the other Find only reads, and the result is const again.
  return const_cast<Key*>(this)->Find(path);
}

std::optional<Key> Parse(std::string_view text, ParseFailure* failure) {
  ParseFailure ignored;
  // The caller may pass null; the reason then goes to the local object. On success nothing is
  // written to it.
  ParseFailure& why = failure != nullptr ? *failure : ignored;
  auto refuse = [&why](size_t line, const char* reason) {
    // Lines count from 1; 0 stands for the text as a whole.
    why.line = line;
    why.reason = reason;
    return std::nullopt;
  };
  // Tested before decoding, so an oversized text costs no further memory.
  if (text.size() > kMaxFileBytes) return refuse(0, "larger than the limit");
  std::optional<std::u16string> decoded = Decode(text);
  if (!decoded) return refuse(0, "not whole in its encoding (UTF-8, or UTF-16 with its mark)");
  std::vector<std::u16string_view> lines = SplitLines(*decoded);

  size_t line = 0;
  while (line < lines.size() && Trim(lines[line]).empty()) ++line;
  // Blank lines may come before the header, but not comments.
  if (line >= lines.size() || Trim(lines[line]) != kHeader) {
    return refuse(line + 1, "no registry file header");
  }

  Key root;
  // Counts keys created and is not lowered by removals, so creating and removing in turn still
  // reaches the limit.
  size_t keyCount = 0;
  Key* current = nullptr;  // the section's key; null before the first one
  bool inRemovedSection = false;
  for (++line; line < lines.size(); ++line) {
    std::u16string_view content = Trim(lines[line]);
    if (content.empty() || content.front() == u';') continue;
    // Taken before ReadValueData moves line, so a failure names the line where the value began.
    const size_t number = line + 1;

    if (content.front() == u'[') {
      // Cleared before the section is read, since a removal may destroy the key it points to.
      current = nullptr;
      inRemovedSection = false;
      if (content.back() != u']' || content.size() < 2) return refuse(number, "section not closed");
      std::u16string_view inner = content.substr(1, content.size() - 2);
      bool remove = !inner.empty() && inner.front() == u'-';
      if (remove) inner.remove_prefix(1);
      std::optional<std::vector<std::u16string>> path = ReadSectionPath(inner);
      if (!path) return refuse(number, "key name not valid");
      if (remove) {
        std::u16string last = path->back();
        path->pop_back();
        // "[-A\B]" looks up A and removes B from it. A missing parent or child is no error.
        if (Key* parent = root.Find(*path)) parent->RemoveChild(last);
        inRemovedSection = true;
        continue;
      }
      Key* key = &root;
      for (const std::u16string& name : *path) {
        // Looked up first so that only new keys count against the limit. Every missing key on the
        // path is made, which lets AppendKey leave out the sections of parents without values.
        Key* child = key->FindChild(name);
        if (child == nullptr) {
          if (keyCount >= kMaxKeys) return refuse(number, "too many keys");
          ++keyCount;
          child = &key->ChildOrCreate(name);
        }
        key = child;
      }
      current = key;
      continue;
    }

    if (content.front() != u'"' && content.front() != u'@') return refuse(number, "not a value");
    std::u16string name;  // '@' is the default value, whose name is empty
    size_t pos = 0;
    if (content.front() == u'@') {
      pos = 1;
    } else if (!ReadQuoted(content, pos, name)) {
      return refuse(number, "name not closed");
    }
    while (pos < content.size() && IsSpace(content[pos])) ++pos;
    if (pos >= content.size() || content[pos] != u'=')
      return refuse(number, "no '=' after the name");
    RegistryValue value;
    bool remove = false;
    // Also run in a removed section: its continuation lines must be consumed, and damage there
    // still refuses the text.
    if (!ReadValueData(lines, line, content.substr(pos + 1), value, remove)) {
      return refuse(number, "value data damaged");
    }
    if (!IsValidValueName(name)) return refuse(number, "value name not valid");
    if (inRemovedSection) continue;
    if (current == nullptr) return refuse(number, "value outside every key");
    if (remove) {
      current->RemoveValue(name);
    } else {
      // When a name comes twice in a key, the later line wins.
      current->SetValue(name, std::move(value));
    }
  }
  return root;
}

// The root gets no section of its own, and any values set on it are not written; Parse puts none
// there, as a section path has at least one name. Lines end in "\n" alone and there is no encoding
// mark, both of which Parse accepts.
std::string Format(const Key& root) {
  std::u16string out(kHeader);
  out += u"\n\n";
  std::u16string path;
  for (const auto& child : root.children()) AppendKey(out, *child.second, path);
  return Utf16ToUtf8(out);
}

}  // namespace Murmurel::platform::regfile
