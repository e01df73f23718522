// The configure callback: the LCD manager calls it, when the user asks to
// configure the applet, with the context registered beside it, the tsLink.
#pragma once

#include <cstdint>

#include "platform/outside_components.h"

namespace Murmurel {

class tsLink;

// Asks the settings questions about the tsLink's settings (they change and
// are saved only when all four are answered) and returns 0; the connection
// number is not used. It may run on the manager's thread: the settings are
// safe to change from there. It asks nothing unless its context is the
// tsLink of the open configureCallbackScope, so a call after the shutdown
// (or with a null or foreign context) does nothing and never touches the
// context.
// While one call is asking, another asks nothing and returns 0 at once:
// the questions are never open twice.
uint32_t OUTSIDE_CALL configureCallback(int32_t connection, void* context);
// Whether a call is asking the questions now.
bool settingsQuestionsOpen();

// Opens the callback to a tsLink for the scope's life. The manager calls on
// its own thread and may still call after it was told to disconnect, so the
// tsLink must not go while a call uses it: the destructor makes later calls
// do nothing and then waits for a call in flight (a user still answering
// the questions) to end. The pass never touches any of this: two atomics,
// no lock. One scope is open at a time; a second one, while the first
// lives, opens nothing.
class configureCallbackScope {
 public:
  explicit configureCallbackScope(tsLink& link);
  ~configureCallbackScope();
  configureCallbackScope(const configureCallbackScope&) = delete;
  configureCallbackScope& operator=(const configureCallbackScope&) = delete;

  bool isOpen() const { return opened_; }

 private:
  tsLink& link_;
  bool opened_;
};

}  // namespace Murmurel
