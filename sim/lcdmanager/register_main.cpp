// lcdmanager_register [LIBRARY]: registers the stand-in LCD manager (by
// default the one beside this tool) where the client layer looks for it.
#include <cstdio>
#include <string>

#include "sim/lcdmanager/control.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: lcdmanager_register [LIBRARY]\n");
    return 2;
  }
  std::string path = argc == 2 ? argv[1] : Murmurel::sim::lcdManagerControl::standInPath();
  if (!Murmurel::sim::lcdManagerControl::registerStandIn(path)) {
    std::fprintf(stderr, "lcdmanager_register: could not write the registry value\n");
    return 1;
  }
  std::printf("registered %s\n", path.c_str());
  return 0;
}
