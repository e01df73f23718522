// Environment variables a test changes, put back as they were when it
// ends (unset ones unset again).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"

namespace Murmurel::test {

class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_) values_.push_back(platform::EnvironmentValue(name));
  }
  ~SavedEnvironment() {
    for (size_t i = 0; i < names_.size(); ++i) platform::SetEnvironmentValue(names_[i], values_[i]);
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

}  // namespace Murmurel::test
