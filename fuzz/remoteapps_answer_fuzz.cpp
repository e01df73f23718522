// The Remote Apps answer reader on any bytes, cut into pieces as the first
// byte says. Checked: it never holds more than its two bounds, the model
// it fills keeps its own, and the fields it gives back, when any, are a
// JSON object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "teamspeak/clients/ts5/remote_apps_answer_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Murmurel;
  if (size < 1) return 0;
  const size_t piece = 1 + data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  remoteAppsModel model;
  remoteAppsAnswerReader reader(model);
  reader.begin();
  for (size_t at = 0; at < text.size(); at += piece) {
    if (!reader.feed(text.substr(at, piece))) break;
    FUZZ_CHECK(reader.heldBytes() <= kMaxAnswerFieldsBytes + kMaxListEntryBytes + 1,
               "held past the bounds");
  }
  json fields = reader.finish();
  FUZZ_CHECK(fields.is_discarded() || fields.is_object(), "fields not an object");
  if (!fields.is_discarded()) {
    const json* payload = member(fields, "payload");
    if (const json* list = payload != nullptr ? member(*payload, "connections") : nullptr;
        list != nullptr && list->is_array()) {
      FUZZ_CHECK(list->size() <= kMaxRemoteTabs, "connections past the bound kept");
      size_t index = 0;
      for (const json& entry : *list) model.snapshotConnection(index++, entry);
    }
    model.finishSnapshot(payload != nullptr ? *payload : fields, 0);
  }
  FUZZ_CHECK(model.tabs().size() <= kMaxRemoteTabs, "too many tabs");
  for (const remoteTab& tab : model.tabs()) {
    FUZZ_CHECK(tab.clients.size() <= kMaxRemoteClients, "too many clients");
    FUZZ_CHECK(tab.channels.size() <= kMaxRemoteChannels, "too many channels");
    FUZZ_CHECK(std::adjacent_find(tab.clients.begin(), tab.clients.end(),
                                  [](const remoteClient& a, const remoteClient& b) { return a.id >= b.id; }) ==
                   tab.clients.end(),
               "client ids not sorted and unique");
  }
  const remoteTab* shown = model.shownTab();
  FUZZ_CHECK(shown == nullptr || shown->status == kTabEstablished, "a tab not established shown");
  return 0;
}
