// One frame of the applet's page: four text lines and three icons drawn by
// CLCDManager::Draw, with the texts set again before every frame as the
// applet does. Reports time and heap allocations (operator new) per frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/support/alloc_counter.h"
#include "tests/support/sample_page.h"

namespace Murmurel::bench {

namespace {

// Lengths as on a busy page: a long server name, a channel with its
// count, several speakers and a row of joins and leaves.
constexpr const char16_t* kLines[4] = {
    u"Murmurel Community Server - Main",
    u"Lobby / Gaming / Squad Channel (17)",
    u"Alice Bob Carol Dave (Eve Frank Gina)",
    u"+Hank -Ivan +Judy <+Kate> <-Liam> <+Mona>",
};
constexpr const char16_t* kChanging[2] = {
    u"Alice Bob Carol Dave (Eve Frank Gina)",
    u"Alice Bob Carol (Dave Eve Frank Gina)",
};

bool setUp(benchmark::State& state, Murmurel::test::samplePage& sample) {
  if (FAILED(sample.initialize()) || !sample.iconsLoaded()) {
    state.SkipWithError("the page or its icons cannot be made");
    return false;
  }
  for (int line = 0; line < 4; ++line) sample.setLine(line, kLines[line]);
  sample.setSpeakerIconVisible(true);
  // The first frame measures every line; the loop shows the steady state.
  sample.page().Draw();
  return true;
}

void report(benchmark::State& state, uint64_t allocations) {
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_PageDrawUnchangedTexts(benchmark::State& state) {
  Murmurel::test::samplePage sample;
  if (!setUp(state, sample)) return;
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    for (int line = 0; line < 4; ++line) sample.setLine(line, kLines[line]);
    benchmark::DoNotOptimize(sample.page().Draw());
    benchmark::DoNotOptimize(sample.page().GetScreenBitmap());
  }
  report(state, AllocationCount() - before);
}
BENCHMARK(BM_PageDrawUnchangedTexts);

void BM_PageDrawOneTextChangingEveryFrame(benchmark::State& state) {
  Murmurel::test::samplePage sample;
  if (!setUp(state, sample)) return;
  uint64_t frame = 0;
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    for (int line : {0, 1, 3}) sample.setLine(line, kLines[line]);
    sample.setLine(2, kChanging[++frame % 2]);
    benchmark::DoNotOptimize(sample.page().Draw());
    benchmark::DoNotOptimize(sample.page().GetScreenBitmap());
  }
  report(state, AllocationCount() - before);
}
BENCHMARK(BM_PageDrawOneTextChangingEveryFrame);

}  // namespace

}  // namespace Murmurel::bench
