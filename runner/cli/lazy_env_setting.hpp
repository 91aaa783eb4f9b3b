#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "runner/cli/environment.hpp"

namespace runner {

/// A process-wide setting read from the environment when it is first asked for, then kept.
/// Until an environment is configured, every variable reads as absent.
template <class Value>
class LazyEnvSetting {
 public:
  /// `read` turns the environment into the setting's value.
  explicit LazyEnvSetting(Value (*read)(const EnvLookup& env)) : read_(read) {}

  /// Reads from `env` from now on; a value read through an earlier environment is forgotten.
  void configure(EnvLookup env) {
    const std::lock_guard<std::mutex> lock(mutex_);
    env_ = std::move(env);
    value_.reset();
  }

  /// The value: read at the first call since the last `configure`, kept for the calls after.
  Value get() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!value_) value_ = read_(env_);
    return *value_;
  }

 private:
  std::mutex mutex_;
  Value (*read_)(const EnvLookup&);
  EnvLookup env_ = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  std::optional<Value> value_;
};

}  // namespace runner
