/*
 * Loads the settings, saves them back, and builds a tsLink from them and a voice client whose
 * ownership passes to the link; both startTsLink overloads begin with loadAndSaveSettings.
 */
#include "app/ts_link_start.h"

#include <utility>

#include "app/voice_choice.h"
#include "platform/registry.h"

namespace Murmurel {

appSettings loadAndSaveSettings() {
  appSettings settings;
  // Stays in scope until the return, so the load and the save both run within it.
  platform::RegistryBatch batch(platform::Hive::CurrentUser);
  loadSettings(settings);
  saveSettings(settings);
  return settings;
}

std::unique_ptr<tsLink> startTsLink(std::optional<voiceClientChoice> choice) {
  const appSettings settings = loadAndSaveSettings();
  bool bound = false;
  std::unique_ptr<voiceClient> client =
      makeVoiceClient(choice ? *choice : settings.voiceClient, settings, bound);
  return std::make_unique<tsLink>(settings, std::move(client), bound);
}

std::unique_ptr<tsLink> startTsLink(std::unique_ptr<voiceClient> client) {
  return std::make_unique<tsLink>(loadAndSaveSettings(), std::move(client), true);
}

}  // namespace Murmurel
