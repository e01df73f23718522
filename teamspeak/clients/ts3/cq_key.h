// Where the ClientQuery key comes from: the setting "ClientQueryKey" when
// set, else the "api_key=" line of the client's own clientquery.ini
// (%APPDATA%\TS3Client\ on Windows, ~/.ts3client/ on Linux). Both are read
// anew at every attempt, so a new key works without a restart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Murmurel {

// The key in UTF-8, empty when none is found.
std::string findClientQueryKey();
// Where the client's clientquery.ini is looked for, in that order (UTF-8;
// only the folders whose variable is set).
std::vector<std::string> clientQueryIniPaths();
// The "api_key=" value of an ini file's text; empty when it has none.
std::string iniApiKey(std::string_view text);
// The same read from a file: only a regular file of at most 64 KiB, so a
// FIFO or a device in its place cannot hang the reader.
std::string iniApiKeyOfFile(const std::string& utf8Path);

}  // namespace Murmurel
