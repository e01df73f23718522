// The Linux entry point: the arguments become one command line, as a
// Windows program receives it.
#include <string>

#include "platform/program_entry.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  return ProgramMain(commandLine);
}
