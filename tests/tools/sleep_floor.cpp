// The floor under make cpu-share's figure: a process that does nothing but
// the applet's 50 ms sleep, twenty times a second, until it is killed. What
// it costs is the kernel's part of each wake-up, which no pass can avoid.
#include "platform/clock.h"

int main() {
  for (;;) Murmurel::platform::SleepMilliseconds(50);
}
