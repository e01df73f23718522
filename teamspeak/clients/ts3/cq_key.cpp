#include "teamspeak/clients/ts3/cq_key.h"

#include <optional>

#include "platform/environment.h"
#include "platform/file_read.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace Murmurel {

namespace {

constexpr std::size_t kMostIniBytes = 64 * 1024;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// The first line that starts with "api_key=" decides, even when its value is empty. Sections are
// not looked at, and "api_key = x" does not match because of the space before the "=".
std::string iniApiKey(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    constexpr std::string_view kName = "api_key=";
    if (line.substr(0, kName.size()) == kName)
      return std::string(trimmed(line.substr(kName.size())));
  }
  return {};
}

std::string iniApiKeyOfFile(const std::string& utf8Path) {
  std::string text;
  if (platform::ReadSmallFile(utf8Path, kMostIniBytes, text) != platform::FileReadResult::Read) {
    return {};
  }
  return iniApiKey(text);
}

std::vector<std::string> clientQueryIniPaths() {
  std::vector<std::string> paths;
  // The Windows folder first: a Linux shell rarely sets APPDATA, and a
  // Windows one rarely sets HOME.
  if (std::optional<std::string> appData = platform::EnvironmentValue("APPDATA")) {
    paths.push_back(platform::Utf16ToUtf8(platform::AnsiToUtf16(*appData)) +
                    "\\TS3Client\\clientquery.ini");
  }
  if (std::optional<std::string> home = platform::EnvironmentValue("HOME")) {
    paths.push_back(*home + "/.ts3client/clientquery.ini");
  }
  return paths;
}

std::string findClientQueryKey() {
  const std::u16string setting = readClientQueryKey();
  if (!setting.empty()) return platform::Utf16ToUtf8(setting);
  for (const std::string& path : clientQueryIniPaths()) {
    std::string key = iniApiKeyOfFile(path);
    if (!key.empty()) return key;
  }
  return {};
}

}  // namespace Murmurel
