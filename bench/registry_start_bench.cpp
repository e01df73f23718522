// What a start does with the settings (load them, then save them back) on
// a hive file that holds many values beside them, say left by another
// program or grown by hand. The argument is the number of other values; the
// time should grow with the file's size, not with its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "bench/support/scratch_registry.h"
#include "platform/registry.h"
#include "settings/settings.h"

namespace Murmurel::bench {

namespace {

void writeCrowdedHive(int64_t values) {
  std::ofstream out(platform::RegistryHiveFile(platform::Hive::CurrentUser), std::ios::binary);
  out << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Murmurel]\n";
  for (int64_t i = 0; i < values; ++i) out << "\"Other" << i << "\"=dword:00000001\n";
  out << "\"HideWhenTSClosed\"=dword:00000001\n";
}

void BM_SettingsStartOnCrowdedHive(benchmark::State& state) {
  scratchRegistry registry;
  writeCrowdedHive(state.range(0));
  Murmurel::appSettings settings;
  for (auto _ : state) {
    bool loaded = Murmurel::loadSettings(settings);
    bool saved = Murmurel::saveSettings(settings);
    benchmark::DoNotOptimize(loaded);
    benchmark::DoNotOptimize(saved);
  }
  if (!settings.hideWhenTSClosed) state.SkipWithError("the settings were not read from the file");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsStartOnCrowdedHive)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

}  // namespace Murmurel::bench
