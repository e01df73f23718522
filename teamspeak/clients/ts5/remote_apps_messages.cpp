#include "teamspeak/clients/ts5/remote_apps_messages.h"

#include <utility>

#include "teamspeak/clients/ts5/json_value.h"
#include "teamspeak/clients/ts5/json_writer.h"

namespace Murmurel {

std::string authMessage(std::string_view apiKey, std::string_view version) {
  jsonValue content = jsonValue::object();
  content.set("apiKey", jsonValue::text(std::string(apiKey)));
  jsonValue payload = jsonValue::object();
  payload.set("identifier", jsonValue::text(kRemoteAppsIdentifier));
  payload.set("version", jsonValue::text(std::string(version)));
  payload.set("name", jsonValue::text(kRemoteAppsName));
  payload.set("description", jsonValue::text(kRemoteAppsDescription));
  payload.set("content", std::move(content));
  jsonValue message = jsonValue::object();
  message.set("type", jsonValue::text("auth"));
  message.set("payload", std::move(payload));
  // A stored key is outside data: whatever bytes it holds go out escaped,
  // never as raw JSON, and bytes that are not UTF-8 as replacement marks.
  return dumpJson(message);
}

std::string buttonPressMessage(std::string_view button, bool down) {
  jsonValue payload = jsonValue::object();
  payload.set("button", jsonValue::text(std::string(button)));
  payload.set("state", jsonValue::boolean(down));
  jsonValue message = jsonValue::object();
  message.set("type", jsonValue::text("buttonPress"));
  message.set("payload", std::move(payload));
  return dumpJson(message);
}

}  // namespace Murmurel
