#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace runner {

namespace result {
// Only the runner, which includes its records, asks a timer for its summary.
struct Bench;
}  // namespace result

/// The timer a benchmark entry receives. Measuring, it runs the work in timed samples; run as
/// a plain case it runs the work once.
class Bencher {
 public:
  enum class Mode { Once, Measure };

  explicit Bencher(Mode mode) : mode_(mode) {}

  /// Runs `body` (repeatedly when measuring) and records the time per iteration of each sample.
  void iter(const std::function<void()>& body);
  /// Bytes one iteration processes; gives the throughput of the result.
  void set_bytes(std::uint64_t bytes) { bytes_ = bytes; }
  /// Nanoseconds per iteration of each recorded sample.
  const std::vector<double>& samples() const { return samples_; }
  /// Median, spread (largest minus smallest), sum and throughput of the samples; all zero when
  /// nothing was measured.
  result::Bench summary() const;

 private:
  Mode mode_;
  std::uint64_t bytes_ = 0;
  std::vector<double> samples_;
};

}  // namespace runner
