// The Windows entry point of a GUI-subsystem program: no console window.
#include <windows.h>

#include "platform/program_entry.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR commandLine,
                   int /*show*/) {
  return ProgramMain(commandLine != nullptr ? commandLine : "");
}
