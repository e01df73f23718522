#include "platform/terminal.h"

namespace Murmurel::platform {

// Nested raw modes share the modes the first one saved.
Terminal::RawMode::RawMode(Terminal& terminal) : terminal_(terminal), active_(false) {
  if (terminal_.rawDepth_ > 0 || terminal_.SetRawModes()) {
    ++terminal_.rawDepth_;
    active_ = true;
  }
}

Terminal::RawMode::~RawMode() {
  if (!active_) return;
  if (--terminal_.rawDepth_ == 0) terminal_.RestoreModes();
}

}  // namespace Murmurel::platform
