// The emulator view: the newest frame live in the terminal, redrawn in
// place, with keys for the soft buttons, the configure callback and PNG
// snapshots. It runs on a thread of its own; the client's calls never wait
// for it longer than a copy under the manager's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal.h"

namespace Murmurel::sim {

class lcdManagerState;
struct viewSnapshot;

// How long a key holds its soft button: several of the applet's reads at
// its 50 ms cadence.
constexpr uint32_t kViewButtonHoldMilliseconds = 250;

class emulatorView {
 public:
  explicit emulatorView(lcdManagerState& state);
  ~emulatorView();
  emulatorView(const emulatorView&) = delete;
  emulatorView& operator=(const emulatorView&) = delete;

  void start();
  // Waits for the thread; when a configure callback is running, until it
  // returns.
  void stop();

 private:
  void run();
  void handleKey(int key, const viewSnapshot& shot);
  void configure();
  void writeSnapshot(const viewSnapshot& shot);
  void draw(const viewSnapshot& shot);

  lcdManagerState& state_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::unique_ptr<platform::Terminal> terminal_;
  std::optional<platform::Terminal::RawMode> rawMode_;
  int drawnLines_ = 0;
  std::string message_;
  std::string lastDrawn_;
};

}  // namespace Murmurel::sim
