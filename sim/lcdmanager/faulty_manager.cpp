// A broken LCD manager for the client layer's tests: its "GetInterface"
// hands out no table, or a table with a missing slot, as chosen through
// lcdfaultySetMode (0: no table, 1: slot 5 missing).
#include <cstdint>

#include "sim/common/sim_export.h"
#include "sim/lcdmanager/interface_types.h"

namespace Murmurel::sim {

namespace {

uint32_t OUTSIDE_CALL answerZero() { return 0; }

struct table {
  void* slots[10];
};

uint32_t g_mode = 0;
table g_table;

}  // namespace

SIM_EXPORT void lcdfaultySetMode(uint32_t mode) { g_mode = mode; }

SIM_EXPORT const LcdServerTable* OUTSIDE_CALL GetInterface(uint32_t) {
  if (g_mode == 0) return nullptr;
  for (void*& slot : g_table.slots) slot = reinterpret_cast<void*>(&answerZero);
  g_table.slots[5] = nullptr;
  return reinterpret_cast<const LcdServerTable*>(&g_table);
}

}  // namespace Murmurel::sim
