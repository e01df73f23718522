// The system's entry point of a program, reduced to one call: the program
// defines ProgramMain, and platform/entry/ holds the entry point of each
// build that calls it (WinMain of a GUI-subsystem program on Windows, main
// on Linux). Those files are not part of murmurel_platform: a program
// links the object library murmurel_program_entry.
#pragma once

#include <string>

// The command line without the program's name, as 8-bit ANSI text
// (Windows: as the system hands it to WinMain; Linux: the arguments joined
// by single spaces). Returns the process's exit code.
int ProgramMain(const std::string& ansiCommandLine);
