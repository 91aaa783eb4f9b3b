#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "runner/core/environment.hpp"

namespace runner {

/// A process-wide setting read from the environment when it is first asked for, then kept.
/// Until an environment is configured, every variable reads as absent.
template <class Value>
class LazyEnvSetting {
 public:
  /// `read` turns the environment into the setting's value.
  explicit LazyEnvSetting(Value (*read)(const EnvLookup& env)) : read_(read) {}

  /// Reads from `env` from now on; a value read through an earlier environment is forgotten.
  /// Called before the threads that ask for the value start, never while they run.
  void configure(EnvLookup env) {
    const std::lock_guard<std::mutex> lock(mutex_);
    env_ = std::move(env);
    ready_.store(false, std::memory_order_release);
  }

  /// The value: read at the first call since the last `configure`, kept for the calls after.
  /// Once read, asking costs no lock: every case thread start asks.
  Value get() {
    if (ready_.load(std::memory_order_acquire)) return value_;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      value_ = read_(env_);
      ready_.store(true, std::memory_order_release);
    }
    return value_;
  }

 private:
  std::mutex mutex_;
  Value (*read_)(const EnvLookup&);
  EnvLookup env_ = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  Value value_{};
  std::atomic<bool> ready_{false};
};

}  // namespace runner
