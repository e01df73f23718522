// The harness's runner: every registered benchmark whose name matches
// --benchmark_filter (a regular expression, default all), first grown from
// one iteration until a run's timed part lasts --benchmark_min_time seconds
// (default 0.5) or the whole run ten times that, then run
// --benchmark_repetitions times (default 5) at that count.
// Prints, per benchmark, the median, the smallest and the largest wall
// time per iteration and the counters of the median run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"

namespace benchmark {

namespace {

// Nanoseconds from the steady clock, so a change of the system time during a run cannot distort a
// difference between two readings.
int64_t nowTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A static inside the function is built on first use, and Register uses it while other files'
// static variables are still being initialised. The elements are held by pointer so that a
// Benchmark keeps its address when the vector grows.
std::vector<std::unique_ptr<internal::Benchmark>>& registry() {
  static std::vector<std::unique_ptr<internal::Benchmark>> all;
  return all;
}

struct options {
  std::string filter = ".";
  int repetitions = 5;
  double minTime = 0.5;
};

// Values as "0.5" or "0.5s"; false for anything else.
bool parseSeconds(const char* text, double* out) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // No number was read when strtod leaves end at the start of the text.
  if (end == text || value < 0) return false;
  if (*end == 's') ++end;
  if (*end != '\0') return false;
  *out = value;
  return true;
}

bool parseOptions(int argc, char** argv, options* out) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    auto valueOf = [arg](const char* name) -> const char* {
      const size_t length = std::strlen(name);
      // Gives the text after the equals sign, or null when the argument is another option.
      return std::strncmp(arg, name, length) == 0 ? arg + length : nullptr;
    };
    if (const char* v = valueOf("--benchmark_filter=")) {
      out->filter = v;
    } else if (const char* r = valueOf("--benchmark_repetitions=")) {
      out->repetitions = std::atoi(r);
      // Text that is not a number becomes 0 in atoi and is refused here too. At least one
      // repetition is needed, as the median is taken from the runs.
      if (out->repetitions < 1 || out->repetitions > 1000) return false;
    } else if (const char* t = valueOf("--benchmark_min_time=")) {
      if (!parseSeconds(t, &out->minTime)) return false;
    } else {
      return false;
    }
  }
  return true;
}

struct result {
  double perIteration = 0;  // seconds
  int64_t iterations = 0;
  std::map<std::string, Counter> counters;
};

bool runOnce(const internal::Benchmark& bench, int64_t argument, int64_t iterations, result* out,
             std::string* error) {
  State state(iterations, argument);
  bench.function()(state);
  if (state.skipped()) {
    *error = state.error();
    return false;
  }
  out->iterations = iterations;
  out->perIteration = state.seconds() / static_cast<double>(iterations);
  out->counters = state.counters;
  return true;
}

void printTime(double seconds, TimeUnit unit) {
  switch (unit) {
    case kMillisecond:
      std::printf("%12.3f ms", seconds * 1e3);
      break;
    case kMicrosecond:
      std::printf("%12.3f us", seconds * 1e6);
      break;
    default:
      std::printf("%12.0f ns", seconds * 1e9);
      break;
  }
}

// Runs one benchmark with one argument and prints its line; false when it
// failed.
bool runBenchmark(const internal::Benchmark& bench, const std::string& name, int64_t argument,
                  const options& opts) {
  std::string error;
  int64_t iterations = bench.fixedIterations();
  result probe;
  if (iterations == 0) {
    // Grown tenfold at most per step, aiming a little past the minimum.
    // A benchmark that pauses its timing for most of each iteration (the
    // talk changes wait for the simulator, milliseconds under Wine) would
    // grow for hours, so growth also stops once a whole run, paused parts
    // included, lasts ten times the minimum.
    iterations = 1;
    for (;;) {
      const auto started = std::chrono::steady_clock::now();
      if (!runOnce(bench, argument, iterations, &probe, &error)) break;
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double seconds = probe.perIteration * static_cast<double>(iterations);
      if (seconds >= opts.minTime || wall >= 10 * opts.minTime || iterations >= 1000000000) break;
      const double wanted = opts.minTime * 1.4 / std::max(probe.perIteration, 1e-9);
      iterations = std::min<int64_t>(
          iterations * 10, std::max<int64_t>(iterations + 1, static_cast<int64_t>(wanted)));
    }
  }
  std::vector<result> runs;
  for (int i = 0; error.empty() && i < opts.repetitions; ++i) {
    result r;
    if (runOnce(bench, argument, iterations, &r, &error)) runs.push_back(r);
  }
  if (!error.empty()) {
    std::printf("%-44s ERROR: %s\n", name.c_str(), error.c_str());
    std::fflush(stdout);
    return false;
  }
  std::sort(runs.begin(), runs.end(),
            [](const result& a, const result& b) { return a.perIteration < b.perIteration; });
  const result& median = runs[runs.size() / 2];
  std::printf("%-44s ", name.c_str());
  printTime(median.perIteration, bench.unit());
  std::printf("   ");
  printTime(runs.front().perIteration, bench.unit());
  std::printf("   ");
  printTime(runs.back().perIteration, bench.unit());
  std::printf(" %10lld ", static_cast<long long>(median.iterations));
  for (const auto& counter : median.counters) {
    double value = counter.second.value;
    if (counter.second.flags == Counter::kAvgIterations) {
      value /= static_cast<double>(median.iterations);
    }
    std::printf(" %s=%g", counter.first.c_str(), value);
  }
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

int runAll(const options& opts) {
  std::regex filter;
  try {
    filter = std::regex(opts.filter);
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "murmurel_bench: not a regular expression: %s\n", opts.filter.c_str());
    return 2;
  }
  std::printf("%-44s %15s %15s %15s %10s  counters (median run)\n", "benchmark (wall time)",
              "median", "min", "max", "iterations");
  int failures = 0;
  for (const auto& bench : registry()) {
    // One run per argument, or one without.
    std::vector<int64_t> arguments = bench->arguments();
    const bool named = !arguments.empty();
    if (!named) arguments.push_back(0);
    for (const int64_t argument : arguments) {
      std::string name = bench->name();
      if (named) {
        name += "/" + (bench->argName().empty() ? std::string() : bench->argName() + ":") +
                std::to_string(argument);
      }
      if (!std::regex_search(name, filter)) continue;
      if (!runBenchmark(*bench, name, argument, opts)) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

// After an early SkipWithError the loop body never runs and the clock is not started.
State::Iterator State::begin() {
  if (skipped_) return end();
  running_ = true;
  startTicks_ = nowTicks();
  return Iterator(this, total_);
}

void State::PauseTiming() {
  if (running_ && pausedTicks_ == 0) pausedTicks_ = nowTicks();
}

void State::ResumeTiming() {
  if (pausedTicks_ == 0) return;
  // Moves the start forward by the pause's length: started at 100, paused at 150, resumed at 180,
  // the start becomes 130, so an end at 200 counts 70.
  startTicks_ += nowTicks() - pausedTicks_;
  pausedTicks_ = 0;
}

// Reached from the iterator's comparison when no iterations are left; a loop left early does not
// get here and its seconds stay 0. A pause still open is closed first, so its time is not counted.
void State::Finish() {
  if (!running_) return;
  ResumeTiming();
  seconds_ = static_cast<double>(nowTicks() - startTicks_) / 1e9;
  running_ = false;
}

namespace internal {

// The registry keeps ownership; the returned pointer is for the chained option calls.
Benchmark* Register(const char* name, Function function) {
  registry().push_back(std::make_unique<Benchmark>(name, function));
  return registry().back().get();
}

}  // namespace internal

}  // namespace benchmark

int main(int argc, char** argv) {
  benchmark::options opts;
  if (!benchmark::parseOptions(argc, argv, &opts)) {
    std::fprintf(stderr,
                 "usage: murmurel_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]"
                 " [--benchmark_min_time=SECONDS]\n");
    return 2;
  }
  std::printf("murmurel_bench (own harness): median of %d runs of at least %g s each\n",
              opts.repetitions, opts.minTime);
  return benchmark::runAll(opts);
}
