// Moves of the drawing wrappers, the same on both builds: each build's
// destructor frees what a wrapper held.
#include <utility>

#include "platform/drawing.h"

namespace Murmurel::platform {

// Emptying the source keeps two destructors from releasing the same font; clearing its ownership
// flag leaves it like a default-built one.
Font::Font(Font&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), owned_(std::exchange(other.owned_, false)) {}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    // Takes over the old font and frees it at the end of this block, once the new handle is in
    // place. The self-check matters: moving a font onto itself would otherwise free it and leave
    // it invalid.
    Font gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

Icon::Icon(Icon&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Icon& Icon::operator=(Icon&& other) noexcept {
  if (this != &other) {
    Icon gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

// The pixel pointer travels with its handle, so a moved-from section reports null bits as well as
// being invalid.
DibSection::DibSection(DibSection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), bits_(std::exchange(other.bits_, nullptr)) {}

DibSection& DibSection::operator=(DibSection&& other) noexcept {
  if (this != &other) {
    DibSection gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
    bits_ = std::exchange(other.bits_, nullptr);
  }
  return *this;
}

DeviceContext::DeviceContext(DeviceContext&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DeviceContext& DeviceContext::operator=(DeviceContext&& other) noexcept {
  if (this != &other) {
    DeviceContext gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace Murmurel::platform
