// lcdmanager_demo [SECONDS]: a small LCD client for watching the stand-in's
// emulator view by hand. It registers the stand-in, connects through the
// client layer with a configure callback, and sends a test page every
// 50 ms: a bouncing square and four boxes that fill while their soft button
// is held. The configure callback asks whether to invert the page.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lcdclient/LcdClient.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "sim/lcdmanager/control.h"

// main stays global; the rest of the file speaks our names.
using namespace Murmurel;

namespace {

std::atomic<bool> g_inverted{false};

uint32_t OUTSIDE_CALL askToInvert(int32_t, void*) {
  platform::MessageBoxRequest box;
  box.title = u"Murmurel test page";
  box.text = u"Invert the test page?";
  box.buttons = platform::MessageButtons::YesNoCancel;
  platform::MessageAnswer answer = platform::ShowMessageBox(box);
  if (answer == platform::MessageAnswer::Yes) g_inverted = true;
  if (answer == platform::MessageAnswer::No) g_inverted = false;
  return 0;
}

void fill(LcdScreenBitmap& bitmap, int left, int top, int right, int bottom, uint8_t value) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) bitmap.pixels[y * kLcdWidth + x] = value;
  }
}

void drawPage(LcdScreenBitmap& bitmap, uint32_t frame, uint32_t buttons) {
  std::memset(bitmap.pixels, 0, sizeof bitmap.pixels);
  fill(bitmap, 0, 0, kLcdWidth, 1, 255);
  fill(bitmap, 0, kLcdHeight - 1, kLcdWidth, kLcdHeight, 255);
  fill(bitmap, 0, 0, 1, kLcdHeight, 255);
  fill(bitmap, kLcdWidth - 1, 0, kLcdWidth, kLcdHeight, 255);
  // The square bounces between the borders.
  int span = kLcdWidth - 2 - 10;
  int position = static_cast<int>(frame % static_cast<uint32_t>(2 * span));
  int x = 1 + (position < span ? position : 2 * span - position);
  fill(bitmap, x, 4, x + 10, 22, 255);
  for (int b = 0; b < 4; ++b) {
    int left = 12 + b * 38;
    fill(bitmap, left, 27, left + 24, 39, 255);
    if (!(buttons & (1u << b))) fill(bitmap, left + 1, 28, left + 23, 38, 0);
  }
  if (g_inverted) {
    for (uint8_t& pixel : bitmap.pixels) pixel = pixel > kLcdLitThreshold ? 0 : 255;
  }
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (!Murmurel::sim::lcdManagerControl::registerStandIn()) {
    std::fprintf(stderr, "lcdmanager_demo: could not register the stand-in\n");
    return 1;
  }
  Murmurel::sim::lcdManagerControl manager;
  if (uint32_t result = LcdClientInit()) {
    std::fprintf(stderr, "lcdmanager_demo: LcdClientInit gave %u\n", static_cast<unsigned>(result));
    return 1;
  }
  manager.setView(true);

  LcdConnectRecord record{};
  record.friendlyName = u"Murmurel test page";
  record.flagA = 1;
  record.flagB = 1;
  record.configCallback = &askToInvert;
  record.connection = kLcdNoHandle;
  int32_t device = kLcdNoHandle;
  if (LcdClientConnect(&record) == kLcdSuccess) {
    LcdDeviceDescription description{};
    LcdOpenRecord open{};
    open.connection = static_cast<int32_t>(record.connection);
    if (LcdClientEnumerate(open.connection, 0, &description) == kLcdSuccess &&
        LcdClientOpen(&open) == kLcdSuccess) {
      device = open.device;
    }
  }
  if (device == kLcdNoHandle) {
    std::fprintf(stderr, "lcdmanager_demo: no device\n");
    LcdClientDeInit();
    return 1;
  }

  LcdScreenBitmap bitmap{};
  uint32_t buttons = 0;
  uint32_t start = platform::TickCount();
  for (uint32_t frame = 0; seconds <= 0 || platform::TickCount() - start < seconds * 1000u;
       ++frame) {
    drawPage(bitmap, frame, buttons);
    LcdClientUpdateBitmap(device, &bitmap, 128);
    buttons = 0;
    LcdClientReadSoftButtons(device, &buttons);
    platform::SleepMilliseconds(50);
  }
  LcdClientClose(device);
  LcdClientDisconnect(static_cast<int32_t>(record.connection));
  LcdClientDeInit();
  return 0;
}
