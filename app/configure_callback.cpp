#include "app/configure_callback.h"

#include <type_traits>

#include "app/settings.h"
#include "lcdclient/LcdRecords.h"
#include "teamspeak/ts_link.h"

namespace Murmurel {

static_assert(std::is_same_v<decltype(&configureCallback), LcdConfigureCallback>,
              "the manager calls it through its own callback type");

uint32_t OUTSIDE_CALL configureCallback(int32_t /*connection*/, void* context) {
  if (context != nullptr) askSettingsQuestions(static_cast<tsLink*>(context)->settings);
  return 0;
}

}  // namespace Murmurel
