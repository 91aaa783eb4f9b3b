/*
 * Formats durations, counts and benchmark figures as report text. The number conversions go
 * through `std::to_chars` or `std::to_string` on integers, so the locale adds no separators of its
 * own, and a conversion that does not fit its buffer gives an empty string.
 */
#include "runner/core/number_text.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

namespace runner {
namespace {

std::string digits_grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits remains: 1234567 has 6 left at index 1
    // and 3 at index 4, giving "1,234,567".
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

/// Benchmark figures are printed as whole nanoseconds; fractions are dropped.
std::uint64_t whole_nanoseconds(double value) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(value > 0)) return 0;
  // The literal rounds to 2^64 as a double; casting that or anything larger to 64 bits would be
  // undefined.
  if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

double to_seconds(Duration duration) {
  const auto count = duration.count();
  constexpr decltype(count) kPerSecond = 1'000'000'000;
  // Splitting first keeps the whole seconds exact; a nanosecond count above 2^53 (about 104 days)
  // may not fit a double exactly.
  return static_cast<double>(count / kPerSecond) + static_cast<double>(count % kPerSecond) / 1e9;
}

std::string seconds_text(Duration duration, int decimals) {
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          to_seconds(duration), std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string();
}

std::string shortest_decimal(double value) {
  // Also catches negative zero, which would otherwise print as "-0".
  if (value == 0) return "0";
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double, written out positionally; the largest double needs 309 digits, the smallest
  // about 330 characters.
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  return error == std::errc{} ? std::string(buffer.data(), end) : std::string();
}

std::string count_text(std::uint64_t count, std::string_view noun) {
  std::string out = std::to_string(count);
  out += ' ';
  out += noun;
  if (count != 1) out += 's';
  return out;
}

std::string bench_samples_text(const result::Bench& bench) {
  std::string median = digits_grouped(whole_nanoseconds(bench.median_ns));
  // Right-aligns the median in 14 columns: "1,234" gets 9 spaces. Without the check, a longer
  // median would make the unsigned subtraction wrap.
  if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
  std::string out =
      median + " ns/iter (+/- " + digits_grouped(whole_nanoseconds(bench.spread_ns)) + ")";
  if (bench.mib_per_second != 0) out += " = " + std::to_string(bench.mib_per_second) + " MB/s";
  return out;
}

}  // namespace runner
