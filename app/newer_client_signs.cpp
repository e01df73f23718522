/*
 * Asks for the two stored keys first and looks for the files only when both are empty; the first
 * sign found ends the search.
 */
#include "app/newer_client_signs.h"

#include <string>

#include "platform/file_read.h"
#include "settings/remote_apps_settings.h"
#include "settings/settings.h"
#include "teamspeak/clients/ts3/cq_key.h"

namespace Murmurel {

bool newerClientSigns() {
  if (!readClientQueryKey().empty() || !loadRemoteAppsKey().empty()) return true;
  for (const std::string& path : clientQueryIniPaths()) {
    if (platform::IsRegularFile(path)) return true;
  }
  return false;
}

}  // namespace Murmurel
