// A library planted under the TeamSpeak library's file name in the current
// folder of the applet. It exports nothing: what matters is that loading
// runs its code, so loading it announces itself with a file in the current
// folder (not through the environment, which a runtime may have copied
// before the test set it).
#include <fstream>

namespace {

struct Announce {
  Announce() { std::ofstream("planted-library-loaded.txt") << "the planted library was loaded\n"; }
};

const Announce whenLoaded;

}  // namespace
