#pragma once

// How a source file declares its cases:
//
//   TARV_TEST(name) { ... }                        a case; the body takes nothing
//   TARV_TEST(name, should_fail) { ... }           passes only if the body stops with a failure
//   TARV_TEST(name, should_fail("text")) { ... }   ... whose message contains "text"
//   TARV_TEST(name, ignore) { ... }                skipped unless the run asks for ignored cases
//   TARV_TEST(name, ignore("reason")) { ... }      ... and the reason is shown
//   TARV_BENCH(name, timer) { timer.iter(...); }   a benchmark; takes the benchmark timer
//
// Each macro defines the function `name` and a constant `name##_case`, the `TestCase`, and
// registers it before main starts: `registered_cases()` hands over every case a program
// declares, in name order, so a declared case is never left out of a run. A program may still
// list the constants in a registry of its own. Written at the start of a line, the name starts
// in column `kTestNameColumn` (or `kBenchNameColumn`), which the descriptor records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/case_registry.hpp"

namespace runner {

/// One marker given to TARV_TEST after the name; it adjusts the descriptor being built.
struct Attribute {
  void (*apply)(CaseDescriptor&, std::string_view argument);
  std::string_view argument;
};

namespace attributes {

struct ShouldFail {
  /// `should_fail("text")`: the failure message must contain `text`.
  constexpr Attribute operator()(std::string_view text) const {
    return {[](CaseDescriptor& d, std::string_view t) {
              d.expected_failure = {ExpectedFailure::Mode::WithText, std::string(t)};
            },
            text};
  }
  /// Bare `should_fail`: any failure passes.
  constexpr operator Attribute() const {
    return {[](CaseDescriptor& d, std::string_view) {
              d.expected_failure = {ExpectedFailure::Mode::Any, {}};
            },
            {}};
  }
};

struct Ignore {
  /// `ignore("reason")`: ignored, with the reason shown in reports.
  constexpr Attribute operator()(std::string_view reason) const {
    return {[](CaseDescriptor& d, std::string_view r) {
              d.ignore = true;
              d.ignore_message = std::string(r);
            },
            reason};
  }
  /// Bare `ignore`: ignored without a reason.
  constexpr operator Attribute() const {
    return {[](CaseDescriptor& d, std::string_view) { d.ignore = true; }, {}};
  }
};

inline constexpr ShouldFail should_fail{};
inline constexpr Ignore ignore{};

}  // namespace attributes

/// Column of the case name when `TARV_TEST(` starts its line.
inline constexpr std::uint64_t kTestNameColumn = std::string_view("TARV_TEST(").size() + 1;
/// Column of the benchmark name when `TARV_BENCH(` starts its line.
inline constexpr std::uint64_t kBenchNameColumn = std::string_view("TARV_BENCH(").size() + 1;

/// Builds the registered case behind TARV_TEST and TARV_BENCH. Cases are of the integration
/// kind: they run whole programs, as the suites of this project do.
inline TestCase make_case(std::string_view name, const char* file, std::uint64_t line,
                          std::uint64_t name_column, const std::vector<Attribute>& markers,
                          std::variant<TestEntry, BenchEntry> entry) {
  TestCase result{CaseDescriptor{}, std::move(entry)};
  CaseDescriptor& d = result.descriptor;
  d.name = std::string(name);
  d.source_path = file;
  d.start_line = line;
  d.end_line = line;
  d.start_col = name_column;
  d.end_col = name_column + name.size();
  d.kind = CaseKind::Integration;
  for (const Attribute& marker : markers) marker.apply(d, marker.argument);
  return result;
}

}  // namespace runner

#define TARV_TEST(name, ...)                                                                   \
  static void name();                                                                          \
  static const ::runner::TestCase name##_case = ::runner::make_case(                           \
      #name, __FILE__, __LINE__, ::runner::kTestNameColumn,                                    \
      [] {                                                                                     \
        using namespace ::runner::attributes;                                                  \
        return std::vector<::runner::Attribute>{__VA_ARGS__};                                  \
      }(),                                                                                     \
      ::runner::TestEntry([]() -> std::optional<std::string> {                                 \
        name();                                                                                \
        return std::nullopt;                                                                   \
      }));                                                                                     \
  [[maybe_unused]] static const bool name##_registered = ::runner::register_case(name##_case); \
  static void name()

#define TARV_BENCH(name, timer)                                                                \
  static void name(::runner::Bencher&);                                                        \
  static const ::runner::TestCase name##_case =                                                \
      ::runner::make_case(#name, __FILE__, __LINE__, ::runner::kBenchNameColumn, {},           \
                          ::runner::BenchEntry([](::runner::Bencher& t) { name(t); }));        \
  [[maybe_unused]] static const bool name##_registered = ::runner::register_case(name##_case); \
  static void name(::runner::Bencher& timer)
