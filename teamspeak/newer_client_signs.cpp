/*
 * Looks for a stored key first, then for a ClientQuery ini file, stopping at the first hit.
 */
#include "teamspeak/newer_client_signs.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "settings/remote_apps_settings.h"
#include "settings/settings.h"
#include "teamspeak/clients/ts3/cq_key.h"

namespace Murmurel {

bool newerClientSigns() {
  if (!readClientQueryKey().empty() || !loadRemoteAppsKey().empty()) return true;
  for (const std::string& path : clientQueryIniPaths()) {
    // With an error_code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::u8path(path), error)) return true;
  }
  return false;
}

}  // namespace Murmurel
