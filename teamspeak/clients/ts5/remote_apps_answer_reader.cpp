/*
 * Splits a streamed JSON answer in two: list entries go one by one to the model, the rest is
 * gathered as text and parsed at the end. feed() passes each byte to step(), which tracks strings,
 * bare values and nesting; startValue() decides from the enclosing level's role whether a value is
 * kept or read aside. A value read aside goes through stepAside() until endAside() hands it on or
 * drops it. All state lives in members, so a piece may end anywhere, even inside an escape. Call
 * begin(), then feed() as often as needed, then finish().
 */
#include "teamspeak/clients/ts5/remote_apps_answer_reader.h"

#include <utility>

namespace Murmurel {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keys longer than this are none we look for; the fields keep them whole.
constexpr size_t kLongestKeyLooked = 32;
// Bits of one byte per connection in full_, so a full client list does not stop its channels from
// being taken.
constexpr uint8_t kClientsFull = 1;
constexpr uint8_t kChannelsFull = 2;

}  // namespace

void remoteAppsAnswerReader::begin() {
  levels_.clear();
  fields_.clear();
  done_ = bad_ = failed_ = false;
  problem_.clear();
  inString_ = escape_ = stringIsKey_ = inScalar_ = false;
  keyText_.clear();
  ownValue_ = false;
  ownText_.clear();
  aside_ = aside::none;
  asideDepth_ = 0;
  asideString_ = asideEscape_ = asideScalar_ = false;
  entry_.clear();
  full_.assign(kMaxRemoteTabs, 0);
  skipped_ = 0;
  model_.beginSnapshot();
}

// Malformed JSON does not make this false: the rest is ignored and finish() gives a discarded
// value. Only a failure through fail() is reported here.
bool remoteAppsAnswerReader::feed(std::string_view piece) {
  for (char c : piece) {
    if (bad_ || failed_) break;
    step(c);
  }
  return !failed_;
}

void remoteAppsAnswerReader::fail(std::string problem) {
  failed_ = true;
  problem_ = std::move(problem);
}

void remoteAppsAnswerReader::keep(char c) {
  fields_ += c;
  if (fields_.size() > kMaxAnswerFieldsBytes) fail("the answer's fields pass 1 MiB without its lists");
}

// A role depends on the parent's role, the key and the kind of bracket together, so a
// "clientInfos" elsewhere, or one that is an object, is plain content. Below role::other
// everything is other again. In subChannels each key holding an array is a channel list, whatever
// the key.
remoteAppsAnswerReader::role remoteAppsAnswerReader::roleOf(const level& parent, char opening) {
  const bool object = opening == '{';
  switch (parent.what) {
    case role::root:
      return object && parent.key == "payload" ? role::payload : role::other;
    case role::payload:
      return !object && parent.key == "connections" ? role::connections : role::other;
    case role::connections:
      return object ? role::connection : role::other;
    case role::connection:
      if (!object && parent.key == "clientInfos") return role::clientList;
      if (object && parent.key == "channelInfos") return role::channelInfos;
      return role::other;
    case role::channelInfos:
      if (!object && parent.key == "rootChannels") return role::channelList;
      if (object && parent.key == "subChannels") return role::subChannels;
      return role::other;
    case role::subChannels:
      return object ? role::other : role::channelList;
    default:
      return role::other;
  }
}

void remoteAppsAnswerReader::step(char c) {
  if (aside_ != aside::none) {
    stepAside(c);
    return;
  }
  if (inString_) {
    keep(c);
    // Up to 33 bytes are stored, one more than looked for, so a longer key cannot pass for a name
    // of 32. Escapes are stored as written, not decoded.
    const bool look = stringIsKey_ && keyText_.size() < kLongestKeyLooked + 1;
    if (escape_) {
      escape_ = false;
    } else if (c == '\\') {
      escape_ = true;
    } else if (c == '"') {
      inString_ = false;
      if (stringIsKey_) levels_.back().key = keyText_;
      if (ownValue_) ownClientRead();
      return;
    }
    if (look) keyText_ += c;
    // 32 bytes are enough: idOf() refuses more than 18 digits, so an id cut here is still too long
    // to be read as another one.
    if (ownValue_ && ownText_.size() < 32) ownText_ += c;
    return;
  }
  if (inScalar_) {
    if (c != ',' && c != ']' && c != '}' && c != ':' && !isSpace(c)) {
      keep(c);
      if (ownValue_ && ownText_.size() < 32) ownText_ += c;
      return;
    }
    // A bare value has no closing mark of its own. The byte that ends it is handled below as
    // structure.
    inScalar_ = false;
    if (ownValue_) ownClientRead();
  }
  if (isSpace(c)) return;
  // Anything after the outermost value makes it no JSON message.
  if (done_) {
    bad_ = true;
    return;
  }
  level* top = levels_.empty() ? nullptr : &levels_.back();
  switch (c) {
    case ',':
      if (top == nullptr) {
        bad_ = true;
      } else if (top->object) {
        top->wantKey = true;
      }
      // The comma itself is written before the next value kept, so values
      // read aside leave none behind.
      return;
    case ':':
      if (top == nullptr || !top->object) {
        bad_ = true;
        return;
      }
      keep(':');
      return;
    case '}':
    case ']':
      if (top == nullptr || top->object != (c == '}')) {
        bad_ = true;
        return;
      }
      keep(c);
      levels_.pop_back();
      if (levels_.empty()) done_ = true;
      return;
    case '"':
      if (top != nullptr && top->object && top->wantKey) {
        // Commas are written before a key or array item, counting only what was kept. A list whose
        // entries were all read aside therefore ends up as [] in the fields.
        if (top->kept++ > 0) keep(',');
        top->wantKey = false;
        top->key.clear();
        stringIsKey_ = true;
        keyText_.clear();
        inString_ = true;
        keep('"');
        return;
      }
      startValue(c);
      return;
    default:
      startValue(c);
  }
}

void remoteAppsAnswerReader::startValue(char c) {
  if (levels_.empty()) {
    if (c != '{') {
      bad_ = true;
      return;
    }
    level root;
    root.what = role::root;
    root.object = true;
    root.wantKey = true;
    levels_.push_back(std::move(root));
    keep('{');
    return;
  }
  // This reference dies when levels_ grows, so the child level takes all it needs from the parent
  // before it is pushed.
  level& parent = levels_.back();
  if (parent.object && parent.wantKey) {
    bad_ = true;
    return;
  }
  // Dropped values count too, so a connection's index is its position in the answer.
  const size_t index = parent.object ? 0 : parent.values++;
  auto readAside = [&](aside how, bool client, size_t connection) {
    aside_ = how;
    asideOnlyOwn_ = false;
    asideClient_ = client;
    asideConnection_ = connection;
    asideDepth_ = c == '{' || c == '[' ? 1 : 0;
    asideString_ = c == '"';
    asideEscape_ = false;
    asideScalar_ = asideDepth_ == 0 && !asideString_;
    entry_.clear();
    // The opening byte is stored here, as stepAside() sees only the bytes after it.
    if (how == aside::take) entry_ += c;
  };
  if (parent.what == role::clientList || parent.what == role::channelList) {
    const bool client = parent.what == role::clientList;
    if (c != '{') {
      readAside(aside::drop, client, parent.connection);
      return;
    }
    const bool tab = model_.takesConnection(parent.connection);
    // full_ is indexed only once the model has accepted the connection.
    const bool full = tab && (full_[parent.connection] & (client ? kClientsFull : kChannelsFull)) != 0;
    // A full client list is still read for the user's own entry.
    const bool ownMayCome = full && client && model_.snapshotOwnClient(parent.connection).has_value() &&
                            !model_.snapshotHasOwnClient(parent.connection);
    if (!tab || (full && !ownMayCome)) {
      ++skipped_;
      readAside(aside::drop, client, parent.connection);
      return;
    }
    readAside(aside::take, client, parent.connection);
    // Set after readAside(), which resets it.
    asideOnlyOwn_ = full;
    return;
  }
  // A connection the model does not take is dropped whole, with its lists, and does not count as
  // skipped entries.
  if (parent.what == role::connections && !model_.takesConnection(index)) {
    readAside(aside::drop, false, 0);
    return;
  }
  if (!parent.object && parent.kept++ > 0) keep(',');
  if (c == '{' || c == '[') {
    // Bounds only the levels kept in the fields; a taken entry starts its own count in
    // parseMessage().
    if (levels_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      bad_ = true;
      return;
    }
    level child;
    child.what = roleOf(parent, c);
    child.object = c == '{';
    child.wantKey = child.object;
    // A connection takes its array index here and all levels below inherit it, so a list entry
    // knows whose it is.
    child.connection = child.what == role::connection ? index : parent.connection;
    keep(c);
    levels_.push_back(std::move(child));
    return;
  }
  ownValue_ = parent.what == role::connection && parent.key == "clientId";
  ownConnection_ = parent.connection;
  ownText_.clear();
  if (c == '"') {
    inString_ = true;
    escape_ = false;
    stringIsKey_ = false;
    keep('"');
    return;
  }
  inScalar_ = true;
  keep(c);
  if (ownValue_) ownText_ += c;
}

void remoteAppsAnswerReader::ownClientRead() {
  ownValue_ = false;
  // Wrapped as a string so that 12 and "12" pass the same digit check; a bare null or true gives
  // no id.
  const json text = json::text(ownText_);
  if (auto id = idOf(&text)) model_.snapshotOwnClient(ownConnection_, *id);
}

bool remoteAppsAnswerReader::namesOwnClient(std::string_view entry) const {
  auto own = model_.snapshotOwnClient(asideConnection_);
  if (!own) return false;
  // A quick look before a parse: "id":N or "id":"N" with nothing more to N.
  const std::string number = std::to_string(*own);
  for (const std::string& form : {"\"id\":" + number, "\"id\":\"" + number + "\""}) {
    for (size_t at = entry.find(form); at != std::string_view::npos; at = entry.find(form, at + 1)) {
      const size_t end = at + form.size();
      // The digit check keeps a short id from matching a longer one: for 12, "id":12} matches and
      // "id":123 does not.
      if (end == entry.size() || entry[end] < '0' || entry[end] > '9') return true;
    }
  }
  return false;
}

void remoteAppsAnswerReader::stepAside(char c) {
  if (asideScalar_) {
    if (c == ',' || c == ']' || c == '}' || isSpace(c)) {
      // Must be cleared before step(), which would otherwise send the byte straight back here. The
      // byte itself belongs to the enclosing level.
      aside_ = aside::none;
      asideScalar_ = false;
      step(c);
    }
    return;
  }
  if (aside_ == aside::take) {
    entry_ += c;
    if (entry_.size() > kMaxListEntryBytes) {
      // Longer than any real entry: read to its end, kept nowhere.
      aside_ = aside::drop;
      // Depth and string state stay as they are, so the end of the entry is still found.
      entry_.clear();
      ++skipped_;
    }
  }
  // Brackets inside a string must not change the depth, and an escaped quote must not end it.
  if (asideString_) {
    if (asideEscape_) {
      asideEscape_ = false;
    } else if (c == '\\') {
      asideEscape_ = true;
    } else if (c == '"') {
      asideString_ = false;
      if (asideDepth_ == 0) endAside();
    }
    return;
  }
  if (c == '"') {
    asideString_ = true;
  } else if (c == '{' || c == '[') {
    ++asideDepth_;
  } else if ((c == '}' || c == ']') && --asideDepth_ == 0) {
    endAside();
  }
}

// An entry that does not parse is dropped without counting as skipped. When the model has no room,
// the list is marked full, so its later entries are dropped unparsed unless the user's own is
// still awaited.
void remoteAppsAnswerReader::endAside() {
  if (aside_ == aside::take && asideOnlyOwn_ && !namesOwnClient(entry_)) {
    ++skipped_;
  } else if (aside_ == aside::take) {
    json value = parseMessage(entry_);
    if (!value.is_discarded()) {
      const bool room = asideClient_ ? model_.snapshotClient(asideConnection_, value)
                                     : model_.snapshotChannel(asideConnection_, value);
      if (!room) {
        full_[asideConnection_] |= asideClient_ ? kClientsFull : kChannelsFull;
        ++skipped_;
      }
    }
  }
  aside_ = aside::none;
  entry_.clear();
}

// A discarded result does not undo the entries already handed to the model. The problem text and
// the skipped count stay readable until the next begin().
json remoteAppsAnswerReader::finish() {
  json result = json::discarded();
  if (!bad_ && !failed_ && done_) result = parseMessage(fields_);
  // A large answer's buffers are let go: they are not needed again.
  levels_.clear();
  fields_.clear();
  fields_.shrink_to_fit();
  entry_.clear();
  entry_.shrink_to_fit();
  return result;
}

}  // namespace Murmurel
