// Saves the settings over and over, all five off and then all five on, so
// that every value changes with every save, until it is killed. Writes the
// file named by its argument once it is about to start, so the test knows
// when its kill lands among saves. The registry files come from the
// environment, as for the applet.
#include <fstream>

#include "settings/settings.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Murmurel::appSettings off;
  off.showUserPerms = false;
  off.hideWhenTSClosed = false;
  off.registerCallback = false;
  off.showAgedSpeakers = false;
  off.trackServerUsers = false;
  Murmurel::appSettings on;
  on.showUserPerms = true;
  on.hideWhenTSClosed = true;
  on.registerCallback = true;
  on.showAgedSpeakers = true;
  on.trackServerUsers = true;
  { std::ofstream(argv[1]) << "saving\n"; }
  for (;;) {
    Murmurel::saveSettings(on);
    Murmurel::saveSettings(off);
  }
}
