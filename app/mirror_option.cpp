/*
 * Finds a switch as a word of its own by trying each place its name occurs in the command line,
 * and uses the setting only when no place fits. Both functions share the test of the character
 * before the name. The port is parsed and checked here, while the origins text is returned as it
 * stands.
 */
#include "app/mirror_option.h"

#include "mirror/mirror_server.h"

namespace Murmurel {

namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

mirrorChoice chooseMirror(const std::u16string& commandLine, uint32_t settingPort) {
  const std::u16string name = kMirrorSwitch;
  for (size_t at = commandLine.find(name); at != std::u16string::npos;
       at = commandLine.find(name, at + 1)) {
    if (at > 0 && !isSpace(commandLine[at - 1])) continue;
    size_t end = at + name.size();
    if (end == commandLine.size() || isSpace(commandLine[end])) {
      return mirrorChoice{true, kDefaultMirrorPort, u""};
    }
    if (commandLine[end] != u'=') continue;  // "/MirrorX" is another word
    size_t wordEnd = end + 1;
    while (wordEnd < commandLine.size() && !isSpace(commandLine[wordEnd])) ++wordEnd;
    const std::u16string value = commandLine.substr(end + 1, wordEnd - end - 1);
    uint32_t port = 0;
    // Five characters are enough for 65535 and keep port from overflowing: 99999 still fits and
    // fails the range test below. The flag never returns to true, so "80a" stops with port at 80
    // and is refused.
    bool digits = !value.empty() && value.size() <= 5;
    for (char16_t c : value) {
      if (c < u'0' || c > u'9') digits = false;
      if (digits) port = port * 10 + static_cast<uint32_t>(c - u'0');
    }
    // A bad port ends the search with the mirror off; neither a later switch nor the setting is
    // tried.
    if (!digits || port == 0 || port > 0xFFFFu) {
      return mirrorChoice{
          false, 0,
          u"\"" + commandLine.substr(at, wordEnd - at) + u"\" names no port from 1 to 65535."};
    }
    return mirrorChoice{true, static_cast<uint16_t>(port), u""};
  }
  if (settingPort >= 1 && settingPort <= 0xFFFFu) {
    return mirrorChoice{true, static_cast<uint16_t>(settingPort), u""};
  }
  return mirrorChoice{};
}

std::u16string chooseMirrorOrigins(const std::u16string& commandLine,
                                   const std::u16string& settingOrigins) {
  const std::u16string name = kMirrorOriginsSwitch;
  for (size_t at = commandLine.find(name); at != std::u16string::npos;
       at = commandLine.find(name, at + 1)) {
    if (at > 0 && !isSpace(commandLine[at - 1])) continue;
    size_t from = at + name.size();
    size_t end = 0;
    if (from < commandLine.size() && commandLine[from] == u'"') {
      ++from;
      end = commandLine.find(u'"', from);
    } else {
      end = from;
      while (end < commandLine.size() && !isSpace(commandLine[end])) ++end;
    }
    // A quote that is never closed takes the rest of the line.
    if (end == std::u16string::npos) end = commandLine.size();
    return commandLine.substr(from, end - from);
  }
  return settingOrigins;
}

}  // namespace Murmurel
