/*
 * Times a benchmark body in equal batches and condenses the samples into figures. Calibration
 * picks one batch size, every sample reuses it, and each stored time is divided by it.
 */
#include "runner/execution/bencher.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "runner/core/records.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 50;
constexpr std::uint64_t kMaxIterationsPerSample = std::uint64_t{1} << 30;
constexpr auto kSampleTarget = std::chrono::milliseconds(1);

double time_iterations(const std::function<void()>& body, std::uint64_t iterations) {
  const auto start = Clock::now();
  for (std::uint64_t i = 0; i < iterations; ++i) body();
  return static_cast<double>(std::chrono::duration_cast<Duration>(Clock::now() - start).count());
}

// Doubles the iterations until one sample takes long enough for the clock to resolve it well.
std::uint64_t calibrate(const std::function<void()>& body) {
  // A body of 300 ns stops at 4096 iterations: 2048 take about 0.61 ms, 4096 about 1.23 ms. A body
  // too quick to reach the target stops at the cap.
  std::uint64_t iterations = 1;
  const double target = static_cast<double>(Duration(kSampleTarget).count());
  while (iterations < kMaxIterationsPerSample && time_iterations(body, iterations) < target) {
    iterations *= 2;
  }
  return iterations;
}

}  // namespace

void Bencher::iter(const std::function<void()>& body) {
  if (mode_ == Mode::Once) {
    body();
    return;
  }
  const std::uint64_t iterations = calibrate(body);
  // A second call replaces the earlier samples rather than adding to them.
  samples_.clear();
  for (int i = 0; i < kSamples; ++i) {
    samples_.push_back(time_iterations(body, iterations) / static_cast<double>(iterations));
  }
}

result::Bench Bencher::summary() const {
  result::Bench figures;
  if (samples_.empty()) return figures;
  std::vector<double> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  // An even count averages the middle two: 1, 2, 4, 10 gives 3, with spread 9.
  figures.median_ns =
      sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  figures.spread_ns = sorted.back() - sorted.front();
  figures.sum_ns = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  if (bytes_ != 0 && figures.median_ns > 0) {
    // 1024 bytes in 500 ns is 2.048e9 bytes per second, stored as 1953 because the fraction is
    // dropped.
    const double bytes_per_second = static_cast<double>(bytes_) * 1e9 / figures.median_ns;
    figures.mib_per_second = static_cast<std::uint64_t>(bytes_per_second / (1024 * 1024));
  }
  return figures;
}

}  // namespace runner
