/*
 * Runs a draw-and-read loop on a thread of its own. Each pass takes one snapshot of the manager's
 * state, draws it, then gives ReadKey 30 ms, so a key acts on the very frame just drawn. Key
 * actions leave their outcome in message_, which the next pass shows. The terminal, the raw mode
 * and the drawing fields are touched by that thread alone; stop_ is atomic because other threads
 * set it.
 */
#include "sim/lcdmanager/emulator_view.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/outside_components.h"
#include "platform/text.h"
#include "sim/common/png_writer.h"
#include "sim/common/sim_export.h"
#include "sim/lcdmanager/frame_art.h"
#include "sim/lcdmanager/manager_state.h"
#include "sim/lcdmanager/view_screen.h"

namespace Murmurel::sim {

namespace {

constexpr uint32_t kPollMilliseconds = 30;
constexpr int kControlC = 3;
constexpr int kWidth = platform::kLcdWidth;
constexpr int kHeight = platform::kLcdHeight;

}  // namespace

emulatorView::emulatorView(lcdManagerState& state) : state_(state) {}

emulatorView::~emulatorView() { stop(); }

void emulatorView::start() {
  // Cleared before the thread exists; after an earlier stop() the new loop would otherwise end at
  // once.
  stop_ = false;
  thread_ = std::thread([this] { run(); });
}

void emulatorView::stop() {
  stop_ = true;
  // The check lets stop() run before any start() and again from the destructor.
  if (thread_.joinable()) thread_.join();
}

void emulatorView::run() {
  terminal_ = platform::Terminal::Open();
  if (!terminal_) return;  // no terminal: nothing to show
  rawMode_.emplace(*terminal_);
  terminal_->Write("\x1b[?25l");  // hide the cursor while drawing
  while (!stop_) {
    viewSnapshot shot = state_.snapshot();
    draw(shot);
    int key = terminal_->ReadKey(kPollMilliseconds);
    if (key >= 0) handleKey(key, shot);
  }
  terminal_->Write("\x1b[?25h\r\n");
  // The raw mode was built on *terminal_, so it has to go before the terminal does.
  rawMode_.reset();
  terminal_.reset();
}

void emulatorView::handleKey(int key, const viewSnapshot& shot) {
  if (key >= '1' && key <= '4') {
    // '3' gives 1 << 2 = 4, the third button, held until 250 ms from now.
    state_.pressButton(1u << (key - '1'), platform::TickCount() + kViewButtonHoldMilliseconds);
  } else if (key == 'c' || key == 'C') {
    configure();
  } else if (key == 's' || key == 'S') {
    writeSnapshot(shot);
  } else if (key == kControlC) {
    // Read as a key only where the terminal's signals are off (make demo
    // turns them off, so that make itself is not interrupted): it ends
    // this process as Ctrl-C would, and nothing else.
    terminal_->Write("\x1b[?25h\r\n");
    // By default SIGINT ends the process inside raise(), so the clean-up at the end of run() is
    // not reached.
    rawMode_.reset();
    std::raise(SIGINT);
  }
}

void emulatorView::configure() {
  configureTarget target = state_.findConfigureTarget(-1);
  if (target.connection == -1) {
    message_ = "no configure callback registered";
    return;
  }
  // The callback asks its questions on this terminal: hand it back, cooked.
  terminal_->Write("\x1b[?25h\r\n");
  rawMode_.reset();
  using callbackFn = uint32_t(OUTSIDE_CALL*)(int32_t, void*);
  // Runs on the view's thread: no drawing and no keys until it returns. Its result is dropped.
  reinterpret_cast<callbackFn>(target.callback)(target.connection, target.context);
  rawMode_.emplace(*terminal_);
  terminal_->Write("\x1b[?25l\r\n");
  drawnLines_ = 0;  // draw afresh below whatever the questions printed
  // A second callback leaves the same message, so the screen could equal the last one and draw()
  // would skip it.
  lastDrawn_.clear();
  message_ = "configure callback returned";
}

void emulatorView::writeSnapshot(const viewSnapshot& shot) {
  if (!shot.hasFrame) {
    message_ = "no frame yet";
    return;
  }
  const char* folder = std::getenv("MURMUREL_LCD_SNAPSHOT_DIR");
  std::string path = (folder && *folder) ? std::string(folder) + "/" : std::string();
  path += "lcd-snapshot-" + std::to_string(shot.sequence) + ".png";
  bool written = writePixelsPng(path, kWidth, kHeight, shot.pixels.data(), 4);
  message_ = (written ? "wrote " : "could not write ") + path;
}

void emulatorView::draw(const viewSnapshot& shot) {
  char priority[64];
  std::snprintf(priority, sizeof priority, "priority %s (0x%08X)", priorityName(shot.priority),
                static_cast<unsigned>(shot.priority));
  std::string buttons;
  for (int i = 0; i < 4; ++i) {
    // heldButtons 5 (binary 101) reads [1][ ][3][ ].
    buttons += (shot.heldButtons & (1u << i)) ? "[" + std::to_string(i + 1) + "]" : "[ ]";
  }
  std::string name = shot.friendlyName.empty()
                         ? std::string("no connection")
                         : "\"" + platform::Utf16ToUtf8(shot.friendlyName) + "\"";
  const std::string status = std::string(" ") + (shot.hasFrame ? priority : "no frame yet") +
                             "   " + name + "   " +
                             (shot.deviceOpen ? "device open" : "no device open") + "   buttons " +
                             buttons;
  const std::vector<std::string> lines = viewScreen(shot.hasFrame ? shot.pixels.data() : nullptr,
                                                    status, message_, terminal_->Columns());
  std::string screen;
  for (const std::string& line : lines) screen += line + "\x1b[K\r\n";
  // Message and status are part of the compared text, so a change in either redraws even when the
  // frame stands still.
  if (screen == lastDrawn_) return;
  std::string out;
  // Each line ended in a line feed, so after 24 lines the cursor stands 24 rows below the first.
  // Zero is left out because terminals take a count of 0 as 1.
  if (drawnLines_ > 0) out = "\r\x1b[" + std::to_string(drawnLines_) + "A";  // back to the top
  // Clears what a taller screen of before (a wider terminal) left below.
  terminal_->Write(out + screen + "\x1b[J");
  drawnLines_ = static_cast<int>(lines.size());
  lastDrawn_ = std::move(screen);
}

}  // namespace Murmurel::sim
