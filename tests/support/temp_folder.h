// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
#pragma once

#include <filesystem>

namespace Murmurel::test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace Murmurel::test
