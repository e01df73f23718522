#include "app/configure_callback.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

#include "app/settings_questions.h"
#include "lcdclient/LcdRecords.h"
#include "settings/settings.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

static_assert(std::is_same_v<decltype(&configureCallback), LcdConfigureCallback>,
              "the manager calls it through its own callback type");

namespace {

// Process-wide and never destroyed, so a call that comes after everything
// else has gone still finds them. Both are sequentially consistent: a call
// counts itself in before it reads the open context, and the closing
// scope clears the context before it reads the count, so either the call
// sees the context cleared or the scope sees the call and waits for it.
std::atomic<tsLink*> g_openLink{nullptr};
std::atomic<int> g_callsInFlight{0};
// The questions are open: a second call (the manager's and the menu's, or
// two of either) asks nothing while the first one's boxes are up.
std::atomic<bool> g_asking{false};

class callInFlight {
 public:
  callInFlight() { g_callsInFlight.fetch_add(1); }
  ~callInFlight() { g_callsInFlight.fetch_sub(1); }
  callInFlight(const callInFlight&) = delete;
  callInFlight& operator=(const callInFlight&) = delete;
};

}  // namespace

uint32_t OUTSIDE_CALL configureCallback(int32_t /*connection*/, void* context) {
  callInFlight counted;
  tsLink* open = g_openLink.load();
  if (context != nullptr && static_cast<void*>(open) == context && !g_asking.exchange(true)) {
    struct endOfAsking {
      ~endOfAsking() { g_asking.store(false); }
    } asking;
    askSettingsQuestions(open->settings);
  }
  return 0;
}

bool settingsQuestionsOpen() { return g_asking.load(); }

configureCallbackScope::configureCallbackScope(tsLink& link) : link_(link) {
  tsLink* none = nullptr;
  opened_ = g_openLink.compare_exchange_strong(none, &link_);
}

configureCallbackScope::~configureCallbackScope() {
  if (!opened_) return;
  g_openLink.store(nullptr);
  // Rare and only at the end: a user may be answering the questions, so a
  // short sleep between looks costs nothing.
  while (g_callsInFlight.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace Murmurel
