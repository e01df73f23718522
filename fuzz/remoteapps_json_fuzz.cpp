// Remote Apps message handling on any text: the message parsed, then taken
// as an auth answer's payload and as an event, over a model that already
// holds a tab. The parse is checked against the JSON library's: the same
// verdict (the library's value nested no deeper than kMaxJsonDepth, an
// object), and the same value as far as anything reads it (kinds,
// integers, strings, members and their order); our writer against the
// library's dump of that value and of the raw text as one string. Checked: the bounds (tabs, clients, channels), ids unique
// and sorted, the shown tab one of the tabs, and the view built from it
// names UTF-8 within their bound. The first byte says whether the text is taken as a snapshot
// first; the rest is the message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.h"
#include "teamspeak/clients/ts5/json_writer.h"
#include "teamspeak/clients/ts5/remote_apps_model.h"
#include "websocket/frames.h"

namespace {

using namespace Murmurel;

const char* kStart =
    R"({"connections":[{"id":1,"clientId":5,"status":4,"properties":{"name":"S"},
    "channelInfos":{"rootChannels":[{"id":"3","parentId":"0","properties":{"name":"Raid"}}]},
    "clientInfos":[{"id":5,"channelId":"3","properties":{"nickname":"me","inputHardware":1}},
                   {"id":"7","channelId":3,"properties":{"nickname":"Anna","flagTalking":true}}]}]})";

void checkModel(const remoteAppsModel& model) {
  FUZZ_CHECK(model.tabs().size() <= kMaxRemoteTabs, "too many tabs");
  for (const remoteTab& tab : model.tabs()) {
    FUZZ_CHECK(tab.clients.size() <= kMaxRemoteClients, "too many clients");
    FUZZ_CHECK(tab.channels.size() <= kMaxRemoteChannels, "too many channels");
    FUZZ_CHECK(std::adjacent_find(tab.clients.begin(), tab.clients.end(),
                                  [](const remoteClient& a, const remoteClient& b) { return a.id >= b.id; }) ==
                   tab.clients.end(),
               "client ids not sorted and unique");
    FUZZ_CHECK(std::adjacent_find(tab.channels.begin(), tab.channels.end(),
                                  [](const remoteChannel& a, const remoteChannel& b) { return a.id >= b.id; }) ==
                   tab.channels.end(),
               "channel ids not sorted and unique");
    // Names are cut to their bound at a character start, never inside one.
    for (const remoteClient& client : tab.clients) {
      FUZZ_CHECK(client.nickname.size() <= 255 && ws::isUtf8(client.nickname), "nickname broken");
    }
    for (const remoteChannel& channel : tab.channels) {
      FUZZ_CHECK(channel.name.size() <= 255 && ws::isUtf8(channel.name), "channel name broken");
    }
    FUZZ_CHECK(tab.serverName.size() <= 255 && ws::isUtf8(tab.serverName), "server name broken");
  }
  const remoteTab* shown = model.shownTab();
  bool established = std::any_of(model.tabs().begin(), model.tabs().end(),
                                 [](const remoteTab& tab) { return tab.status == kTabEstablished; });
  FUZZ_CHECK((shown == nullptr) != established, "no tab shown while one is established");
  if (shown != nullptr) {
    FUZZ_CHECK(shown->status == kTabEstablished, "a tab not established shown");
    FUZZ_CHECK(shown >= model.tabs().data() && shown < model.tabs().data() + model.tabs().size(),
               "shown tab not among the tabs");
  }
}

using library = nlohmann::json;

int depthOf(const library& value) {
  if (!value.is_structured()) return 0;
  int deepest = 0;
  for (const library& item : value) deepest = std::max(deepest, depthOf(item));
  return deepest + 1;
}

// Whether the library's value has a number that is not an integer (which
// it writes in its own form, where ours writes the text as read).
bool hasOtherNumber(const library& value) {
  if (value.is_number_float()) return true;
  if (!value.is_structured()) return false;
  for (const library& item : value) {
    if (hasOtherNumber(item)) return true;
  }
  return false;
}

void checkSame(const json& ours, const library& theirs) {
  switch (theirs.type()) {
    case library::value_t::null:
      FUZZ_CHECK(ours.is_null(), "null differs");
      return;
    case library::value_t::boolean:
      FUZZ_CHECK(ours.is_boolean() && ours.asBool() == theirs.get<bool>(), "boolean differs");
      return;
    case library::value_t::number_integer:
      FUZZ_CHECK(ours.type() == json::kind::integer && ours.asInt() == theirs.get<int64_t>(),
                 "integer differs");
      return;
    case library::value_t::number_unsigned:
      FUZZ_CHECK(ours.is_number_unsigned() && ours.asUnsigned() == theirs.get<uint64_t>(),
                 "unsigned integer differs");
      return;
    case library::value_t::number_float:
      FUZZ_CHECK(ours.type() == json::kind::otherNumber, "other number differs");
      return;
    case library::value_t::string:
      FUZZ_CHECK(ours.is_string() && ours.asString() == theirs.get_ref<const std::string&>(),
                 "string differs");
      return;
    case library::value_t::array: {
      FUZZ_CHECK(ours.is_array() && ours.size() == theirs.size(), "array differs");
      size_t index = 0;
      for (const library& item : theirs) checkSame(ours.items()[index++], item);
      return;
    }
    case library::value_t::object: {
      FUZZ_CHECK(ours.is_object() && ours.size() == theirs.size(), "object differs");
      size_t index = 0;
      for (const auto& item : theirs.items()) {
        FUZZ_CHECK(ours.members()[index].key == item.key(), "member order differs");
        checkSame(ours.members()[index++].value, item.value());
      }
      return;
    }
    default:
      FUZZ_CHECK(false, "the library gave a kind we do not know");
  }
}

void checkAgainstLibrary(const std::string& text, const json& ours) {
  library theirs = library::parse(text, nullptr, false);
  const bool taken = !theirs.is_discarded() && theirs.is_object() && depthOf(theirs) <= kMaxJsonDepth;
  // Any bytes as one string: escapes and replacement marks as the library's.
  FUZZ_CHECK(dumpJson(json::text(text)) == library(text).dump(-1, ' ', false, library::error_handler_t::replace),
             "written string differs from the library's");
  // The library takes a NUL byte outside strings for the end of the text
  // and ignores what follows; ours refuses a text with one anywhere (no
  // valid text has one), as the auth answer's reader does. The library's
  // verdict is then ours on what comes before the NUL.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    FUZZ_CHECK(ours.is_discarded(), "a text with a NUL byte taken");
    FUZZ_CHECK(taken == !parseMessage(std::string_view(text).substr(0, nul)).is_discarded(),
               "verdict before a NUL byte differs from the library's");
    return;
  }
  FUZZ_CHECK(taken == !ours.is_discarded(), "verdict differs from the library's");
  if (taken) {
    checkSame(ours, theirs);
    if (!hasOtherNumber(theirs)) {
      FUZZ_CHECK(dumpJson(ours) == theirs.dump(-1, ' ', false, library::error_handler_t::replace),
                 "written text differs from the library's");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The starting model is made once; each input gets a copy.
  static const remoteAppsModel start = [] {
    remoteAppsModel made;
    made.loadSnapshot(parseMessage(kStart), 0);
    return made;
  }();
  remoteAppsModel model = start;
  json message = parseMessage(text);
  checkAgainstLibrary(text, message);
  if ((data[0] & 1) != 0) {
    const json* payload = member(message, "payload");
    model.loadSnapshot(payload != nullptr ? *payload : message, 0);
    checkModel(model);
  }
  model.applyEvent(message, data[0]);
  checkModel(model);
  // Nested into a payload, the same text as an event of each known type.
  static const char* kTypes[] = {"connectStatusChanged", "clientMoved", "talkStatusChanged",
                                 "clientPropertiesUpdated", "clientSelfPropertyUpdated",
                                 "channels", "channelPropertiesUpdated", "serverPropertiesUpdated"};
  if (message.is_object()) {
    message.set("connectionId", json::unsignedInteger(1));
    json event = json::object();
    event.set("type", json::text(kTypes[data[0] % 8]));
    event.set("payload", std::move(message));
    model.applyEvent(event, data[0]);
    checkModel(model);
  }
  return 0;
}
