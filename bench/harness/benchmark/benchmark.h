// Our own small benchmark harness for the Windows build, where no
// benchmark library is packaged for mingw-w64: the part of the usual
// interface the benchmarks in bench/ use (State and its loop, counters,
// SkipWithError, DoNotOptimize, BENCHMARK with Iterations, Unit, Arg and
// ArgName), so
// the same sources build on both. Each benchmark runs for a minimum time
// to find its iteration count, then that many iterations several times;
// the median wall time per iteration is printed (bench/harness/main.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

enum TimeUnit { kNanosecond, kMicrosecond, kMillisecond };

class Counter {
 public:
  enum Flags { kDefaults = 0, kAvgIterations = 1 };
  Counter(double v = 0, Flags f = kDefaults) : value(v), flags(f) {}
  double value;
  Flags flags;
};

class State {
 public:
  explicit State(int64_t iterations, int64_t argument = 0)
      : total_(iterations), argument_(argument) {}

  struct Value {
    // Not trivial, so an unused loop variable is not warned about.
    Value() {}
    ~Value() {}
  };
  class Iterator {
   public:
    Iterator(State* state, int64_t left) : state_(state), left_(left) {}
    Value operator*() const { return Value(); }
    Iterator& operator++() {
      --left_;
      return *this;
    }
    bool operator!=(const Iterator&) {
      if (left_ > 0) return true;
      if (state_ != nullptr) state_->Finish();
      return false;
    }

   private:
    State* state_;
    int64_t left_;
  };

  Iterator begin();
  Iterator end() { return Iterator(nullptr, 0); }

  // Time between the two is not counted.
  void PauseTiming();
  void ResumeTiming();

  void SkipWithError(const char* message) {
    skipped_ = true;
    error_ = message;
  }
  int64_t iterations() const { return total_; }
  // The benchmark's argument (Arg); one argument only.
  int64_t range(int index = 0) const { return index == 0 ? argument_ : 0; }

  bool skipped() const { return skipped_; }
  const std::string& error() const { return error_; }
  double seconds() const { return seconds_; }

  std::map<std::string, Counter> counters;

 private:
  void Finish();

  int64_t total_;
  int64_t argument_;
  bool skipped_ = false;
  bool running_ = false;
  std::string error_;
  int64_t startTicks_ = 0;
  int64_t pausedTicks_ = 0;  // when the pause began; 0 while timing
  double seconds_ = 0;
};

template <class T>
inline void DoNotOptimize(T&& value) {
  asm volatile("" : : "g"(value) : "memory");
}

namespace internal {

using Function = void (*)(State&);

// What BENCHMARK registers; the chained calls set its options.
class Benchmark {
 public:
  Benchmark(const char* benchName, Function body) : name_(benchName), function_(body) {}
  Benchmark* Iterations(int64_t n) {
    iterations_ = n;
    return this;
  }
  // Wall time is the only time this harness measures.
  Benchmark* UseRealTime() { return this; }
  Benchmark* Unit(TimeUnit unit) {
    unit_ = unit;
    return this;
  }
  // Each Arg is one run of its own, named "name/argName:value".
  Benchmark* Arg(int64_t value) {
    arguments_.push_back(value);
    return this;
  }
  Benchmark* ArgName(const char* argName) {
    argName_ = argName;
    return this;
  }

  const std::string& name() const { return name_; }
  Function function() const { return function_; }
  int64_t fixedIterations() const { return iterations_; }
  TimeUnit unit() const { return unit_; }
  const std::vector<int64_t>& arguments() const { return arguments_; }
  const std::string& argName() const { return argName_; }

 private:
  std::string name_;
  Function function_;
  int64_t iterations_ = 0;
  TimeUnit unit_ = kNanosecond;
  std::vector<int64_t> arguments_;
  std::string argName_;
};

Benchmark* Register(const char* name, Function function);

}  // namespace internal

}  // namespace benchmark

#define MURMUREL_BENCH_JOIN2(a, b) a##b
#define MURMUREL_BENCH_JOIN(a, b) MURMUREL_BENCH_JOIN2(a, b)
#define BENCHMARK(function)                                                                  \
  static ::benchmark::internal::Benchmark* MURMUREL_BENCH_JOIN(benchRegistered_, __LINE__) = \
      ::benchmark::internal::Register(#function, function)
