// Sets or removes one environment variable for the lifetime of the object and restores
// the previous state afterwards. Tests only: setenv is not safe while other threads run.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace didu::test_support {

class TScopedEnv {
 public:
  // AValue nullopt removes the variable.
  TScopedEnv(std::string AName, std::optional<std::string> AValue) : FName(std::move(AName)) {
    if (const char* previous = std::getenv(FName.c_str())) FPrevious = previous;
    Apply(AValue);
  }
  ~TScopedEnv() { Apply(FPrevious); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& AValue) {
    if (AValue) {
      ::setenv(FName.c_str(), AValue->c_str(), 1);
    } else {
      ::unsetenv(FName.c_str());
    }
  }

  std::string FName;
  std::optional<std::string> FPrevious;
};

}  // namespace didu::test_support
