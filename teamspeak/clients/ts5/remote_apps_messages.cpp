#include "teamspeak/clients/ts5/remote_apps_messages.h"

#include "teamspeak/clients/ts5/json_values.h"

namespace Murmurel {

std::string authMessage(std::string_view apiKey, std::string_view version) {
  json message = {{"type", "auth"},
                  {"payload",
                   {{"identifier", kRemoteAppsIdentifier},
                    {"version", std::string(version)},
                    {"name", kRemoteAppsName},
                    {"description", kRemoteAppsDescription},
                    {"content", {{"apiKey", std::string(apiKey)}}}}}};
  // A stored key is outside data: whatever bytes it holds go out escaped,
  // never as raw JSON, and bytes that are not UTF-8 as replacement marks.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string buttonPressMessage(std::string_view button, bool down) {
  json message = {{"type", "buttonPress"},
                  {"payload", {{"button", std::string(button)}, {"state", down}}}};
  return message.dump();
}

}  // namespace Murmurel
