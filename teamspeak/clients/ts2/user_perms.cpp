/*
 * Turns the two privilege sets into one bracketed suffix, written in a fixed order straight onto
 * the end of the caller's string. The returning form runs the appending one on an empty string.
 */
#include "teamspeak/clients/ts2/user_perms.h"

namespace Murmurel {

std::u16string formatUserPerms(int32_t serverPrivileges, int32_t channelPrivileges) {
  std::u16string suffix;
  appendUserPerms(serverPrivileges, channelPrivileges, suffix);
  return suffix;
}

void appendUserPerms(int32_t serverPrivileges, int32_t channelPrivileges, std::u16string& suffix) {
  if (serverPrivileges <= 0) return;

  // For example, server 0x0A with channel 0x05 appends "(R SA CA AO)".
  suffix += u"(";
  bool written = false;
  auto token = [&](const char16_t* text) {
    if (written) suffix += u' ';
    suffix += text;
    written = true;
  };

  if (serverPrivileges & 0x10) {
    suffix += u"U";
    written = true;
  }
  if (serverPrivileges & 0x08) token(u"R");
  if (serverPrivileges & 0x04) token(u"C");
  if (serverPrivileges & 0x02) token(u"SA");
  if (serverPrivileges & 0x01) {
    suffix += u" SSA";
    written = true;
  }

  if (channelPrivileges > 0) {
    if (channelPrivileges & 0x01) suffix += u" CA";
    // AO takes precedence over O, and AV over V: with both bits set, the weaker one is not
    // written.
    if (channelPrivileges & 0x04) {
      suffix += u" AO";
    } else if (channelPrivileges & 0x02) {
      suffix += u" O";
    }
    if (channelPrivileges & 0x10) {
      suffix += u" AV";
    } else if (channelPrivileges & 0x08) {
      suffix += u" V";
    }
  }

  suffix += u")";
}

}  // namespace Murmurel
