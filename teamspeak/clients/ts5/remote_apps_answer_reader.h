// The auth answer read as it streams in, whatever its size: a server with
// 100,000 clients answers with hundreds of megabytes, more than any message
// is allowed to hold. The reader follows the JSON's structure byte by byte
// and hands each entry of a connection's clientInfos, rootChannels and
// subChannels lists to the model as soon as it is whole, parsed on its
// own; entries the model's bounds leave no room for, and connections past
// kMaxRemoteTabs, are skipped unread. What is left (every other field, the
// lists emptied) is kept as text and parsed at the end: the answer's status,
// apiKey, currentConnectionId and each connection's own fields.
//
// Every byte kept has a bound: kMaxAnswerFieldsBytes for the fields,
// kMaxListEntryBytes for one entry (a longer entry is skipped). A message
// that is not JSON gives nothing; one whose fields pass their bound fails.
// Commas are not checked: a list with one missing or doubled reads as if
// it were right, which costs nothing the bounds do not already cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "teamspeak/clients/ts5/json_values.h"
#include "teamspeak/clients/ts5/remote_apps_model.h"

namespace Murmurel {

inline constexpr size_t kMaxAnswerFieldsBytes = 1024 * 1024;
inline constexpr size_t kMaxListEntryBytes = 64 * 1024;

class remoteAppsAnswerReader {
 public:
  // Entries go to the model's snapshot under way (beginSnapshot is called
  // by begin()).
  explicit remoteAppsAnswerReader(remoteAppsModel& model) : model_(model) {}

  // A new message starts.
  void begin();
  // The message's next piece; false once it broke a bound (see problem()).
  bool feed(std::string_view piece);
  // The message ended: its fields with the lists emptied, or a discarded
  // value when it was not a JSON object. The reader is ready for begin().
  json finish();

  const std::string& problem() const { return problem_; }
  // Entries not taken: too long, or past a bound of the model.
  size_t entriesSkipped() const { return skipped_; }
  // Bytes held now (the fields and the entry under way).
  size_t heldBytes() const { return fields_.size() + entry_.size(); }

 private:
  enum class role : uint8_t {
    other,
    root,
    payload,
    connections,
    connection,
    channelInfos,
    subChannels,
    clientList,
    channelList
  };
  struct level {
    role what = role::other;
    bool object = false;
    bool wantKey = false;  // object: the next string is a key
    size_t values = 0;     // array: values seen (a connection's index)
    size_t kept = 0;       // values or keys written to the fields
    size_t connection = 0;
    std::string key;  // object: the key of the value under way
  };
  // How a value under way that is not written to the fields is read.
  enum class aside : uint8_t { none, take, drop };

  void step(char c);
  void startValue(char c);
  void stepAside(char c);
  void endAside();
  void keep(char c);
  void fail(std::string problem);
  void ownClientRead();
  bool namesOwnClient(std::string_view entry) const;
  static role roleOf(const level& parent, char opening);

  remoteAppsModel& model_;
  std::vector<level> levels_;
  std::string fields_;
  bool done_ = false;  // the outermost value closed
  bool bad_ = false;   // not JSON as we read it: nothing comes of it
  bool failed_ = false;
  std::string problem_;
  // A string or bare value of the fields under way.
  bool inString_ = false;
  bool escape_ = false;
  bool stringIsKey_ = false;
  std::string keyText_;
  bool inScalar_ = false;
  // A connection's clientId under way: the user's, looked for in a full list.
  bool ownValue_ = false;
  size_t ownConnection_ = 0;
  std::string ownText_;
  // A value read aside: an entry taken (or dropped), a connection past the
  // bound dropped.
  aside aside_ = aside::none;
  size_t asideDepth_ = 0;
  bool asideString_ = false;
  bool asideEscape_ = false;
  bool asideScalar_ = false;
  bool asideClient_ = false;
  bool asideOnlyOwn_ = false;  // a full list: taken only if it is the user's
  size_t asideConnection_ = 0;
  std::string entry_;
  // Per connection, whether its clients or channels take no more.
  std::vector<uint8_t> full_;
  size_t skipped_ = 0;
};

}  // namespace Murmurel
