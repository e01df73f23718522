/*
 * Runs each job on its own thread beside a shared flag that the job sets last; run() reaps first,
 * so ended jobs give up their slots before the limit is checked.
 */
#include "app/background_jobs.h"

#include <exception>
#include <system_error>
#include <utility>

#include "platform/diagnostic_log.h"

namespace Murmurel {

namespace {
std::atomic<bool> g_failThreads{false};
}  // namespace

void backgroundJobs::SetThreadFailureForTesting(bool fail) { g_failThreads.store(fail); }

backgroundJobs::~backgroundJobs() {
  for (job& each : jobs_) each.thread.join();
}

bool backgroundJobs::run(std::function<void()> work, std::string& failure) {
  reap();
  if (jobs_.size() >= kMaxRunning) {
    failure = "too many tasks are running already";
    return false;
  }
  // On the heap, so its address holds when jobs_ grows and moves its elements.
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    if (g_failThreads.load()) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    std::thread thread([work = std::move(work), done] {
      try {
        work();
      } catch (const std::exception& error) {
        platform::LogLine(std::string("a background task failed: ") + error.what());
      } catch (...) {
        platform::LogLine("a background task failed");
      }
      // Reached after a throw too, so a failed job is still reaped.
      done->store(true);
    });
    jobs_.push_back(job{std::move(thread), done});
  } catch (const std::system_error& error) {
    failure = std::string("no thread for it (") + error.what() + ")";
    return false;
  }
  return true;
}

void backgroundJobs::reap() {
  for (size_t i = 0; i < jobs_.size();) {
    if (jobs_[i].done->load()) {
      jobs_[i].thread.join();
      // The next job slides into slot i, so i stays: with jobs 0 and 1 ended, both go at i = 0.
      jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace Murmurel
