// One frame of the applet's page, laid out by the applet's own layout and
// facade: four text lines and three icons drawn by the page's Draw, with
// the texts set through the facade again before every frame as the applet
// does. Reports time and heap allocations (operator new) per frame.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "bench/support/alloc_counter.h"
#include "tests/support/laid_out_page.h"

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

bool setUp(benchmark::State& state, Murmurel::test::LaidOutPage& page) {
  if (!page.ready()) {
    state.SkipWithError("the page or its icons cannot be made");
    return false;
  }
  for (size_t line = 0; line < 4; ++line) page.setLine(line, kLines[line]);
  page.showIcons(true, true);
  // The first frame measures every line; the loop shows the steady state.
  page.draw();
  return true;
}

void report(benchmark::State& state, uint64_t allocations) {
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_PageDrawUnchangedTexts(benchmark::State& state) {
  Murmurel::test::LaidOutPage page;
  if (!setUp(state, page)) return;
  const uint64_t before = allocationCount();
  for (auto _ : state) {
    for (size_t line = 0; line < 4; ++line) page.setLine(line, kLines[line]);
    benchmark::DoNotOptimize(page.draw());
  }
  report(state, allocationCount() - before);
}
BENCHMARK(BM_PageDrawUnchangedTexts);

void BM_PageDrawOneTextChangingEveryFrame(benchmark::State& state) {
  Murmurel::test::LaidOutPage page;
  if (!setUp(state, page)) return;
  uint64_t frame = 0;
  const uint64_t before = allocationCount();
  for (auto _ : state) {
    for (size_t line : {0, 1, 3}) page.setLine(line, kLines[line]);
    page.setLine(2, kChanging[++frame % 2]);
    benchmark::DoNotOptimize(page.draw());
  }
  report(state, allocationCount() - before);
}
BENCHMARK(BM_PageDrawOneTextChangingEveryFrame);

}  // namespace

}  // namespace Murmurel::bench
