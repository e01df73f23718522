// The program murmurel (murmurel.exe on Windows): the applet itself.
#include "app/entry_point.h"
#include "platform/program_entry.h"

int ProgramMain(const std::string& ansiCommandLine) { return Murmurel::runApplet(ansiCommandLine); }
