/*
 * Checks how numbers are worded for people and for records: durations in seconds with fixed
 * decimals, doubles in their shortest exact form, counts with their noun, and the benchmark result
 * line. Each formatter is called directly and its whole text compared.
 */
#include "runner/core/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace runner {
namespace {

TEST(SecondsText, RoundsToTheGivenDecimals) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(seconds_text(Duration::zero(), 3), "0.000");
  EXPECT_EQ(seconds_text(milliseconds(4), 3), "0.004");
  // Rounding carries into the whole seconds: 0.999999999 s at three decimals becomes 1.000.
  EXPECT_EQ(seconds_text(Duration(999'999'999), 3), "1.000");
  EXPECT_EQ(seconds_text(seconds(61), 3), "61.000");
  EXPECT_EQ(seconds_text(milliseconds(842), 2), "0.84");
  // 12.345 s lies halfway between two results in decimal and is expected to go up, to 12.35.
  EXPECT_EQ(seconds_text(milliseconds(12'345), 2), "12.35");
}

TEST(ShortestDecimal, WritesShortestRoundTripDigitsWithoutExponent) {
  const std::pair<double, std::string_view> rows[] = {
      {0.0, "0"},
      {2.0, "2"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.0412, "0.0412"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-9, "0.000000001"},
      {1.5e9, "1500000000"},
      {1e21, "1000000000000000000000"},
      {123456.789, "123456.789"},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(shortest_decimal(value), expected);
  EXPECT_EQ(shortest_decimal(to_seconds(std::chrono::milliseconds(3))), "0.003");
  EXPECT_EQ(shortest_decimal(to_seconds(Duration(1'000'000'001))), "1.000000001");
}

TEST(ShortestDecimal, ReadsBackAsTheSameDoubleAtTheExtremes) {
  // The ends of the range of double, subnormals included. The last literal, 2^53 + 1, has no
  // double of its own and is rounded when compiled, so the comparison is with the stored value and
  // not with the digits written here.
  for (const double value : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                             0.000123456789012345678, 9007199254740993.0}) {
    const std::string text = shortest_decimal(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  // The 5 stands in the 324th decimal place, hence 323 zeros after the point.
  EXPECT_EQ(shortest_decimal(5e-324), "0." + std::string(323, '0') + "5");
}

TEST(CountText, UsesTheSingularOnlyForOne) {
  EXPECT_EQ(count_text(0, "test"), "0 tests");
  EXPECT_EQ(count_text(1, "test"), "1 test");
  EXPECT_EQ(count_text(2, "benchmark"), "2 benchmarks");
}

TEST(BenchSamplesText, GroupsThousandsAndRightAlignsTheMedian) {
  // The median loses its fraction without rounding (1,234,567.8 gives 1,234,567) and is padded on
  // the left to 14 characters: five spaces and nine characters here.
  EXPECT_EQ(bench_samples_text({1'234'567.8, 12'345, 0, 0}), "     1,234,567 ns/iter (+/- 12,345)");
  // The throughput is written only when the last field is not zero, as the rows around this one
  // show.
  EXPECT_EQ(bench_samples_text({12, 0, 0, 250}), "            12 ns/iter (+/- 0) = 250 MB/s");
  // A median of 19 characters is wider than the column and is written in full, without padding.
  EXPECT_EQ(bench_samples_text({123'456'789'012'345, 1000, 0, 0}),
            "123,456,789,012,345 ns/iter (+/- 1,000)");
}

}  // namespace
}  // namespace runner
