// Work that must not hold up the pass (a message box, the settings
// questions, handing a folder or an address to the shell), each on a
// thread of its own. Finished threads are joined when the owner reaps; the
// destructor waits for every one still running, so a job may use what
// outlives this object.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Murmurel {

class backgroundJobs {
 public:
  // More at once are refused: a user clicks far fewer.
  static constexpr size_t kMaxRunning = 4;

  backgroundJobs() = default;
  ~backgroundJobs();
  backgroundJobs(const backgroundJobs&) = delete;
  backgroundJobs& operator=(const backgroundJobs&) = delete;

  // Runs `job` on a new thread. False, with a sentence in `failure`, when
  // the thread cannot start or too many run; the job then never runs. A
  // failure escaping the job is logged and goes no further.
  bool run(std::function<void()> job, std::string& failure);
  // Joins the threads whose jobs have ended.
  void reap();
  size_t running() const { return jobs_.size(); }

  // Tests: threads cannot be started while set, as when the system has
  // none to give.
  static void SetThreadFailureForTesting(bool fail);

 private:
  struct job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<job> jobs_;
};

}  // namespace Murmurel
