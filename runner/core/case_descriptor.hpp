#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace runner {

/// Which time thresholds apply to a case and how the JUnit report names its class.
enum class CaseKind : std::uint8_t { Unit = 0, Integration = 1, Doctest = 2, Unknown = 3 };

/// Whether reports pad the name with spaces to the longest padded name (benchmarks only).
enum class NamePadding { None, PadOnRight };

/// How a stop of the case is judged: not expected, any stop passes, or a stop whose message
/// contains `text`.
struct ExpectedFailure {
  enum class Mode { None, Any, WithText };
  Mode mode = Mode::None;
  std::string text;

  bool expected() const { return mode != Mode::None; }
  friend bool operator==(const ExpectedFailure&, const ExpectedFailure&) = default;
};

/// The registration record of one case; plain data copied freely between the runner's parts.
struct CaseDescriptor {
  std::string name;
  NamePadding padding = NamePadding::None;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  std::string source_path;
  std::uint64_t start_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_line = 0;
  std::uint64_t end_col = 0;
  ExpectedFailure expected_failure;
  bool fails_to_compile = false;
  bool compile_only = false;
  CaseKind kind = CaseKind::Unknown;
};

class Bencher;

/// A plain case's entry: returns nothing on success or the failure text; a failed check inside
/// does not return but stops the case (see failure.hpp).
using TestEntry = std::function<std::optional<std::string>()>;
/// A benchmark's entry: measures its work through the timer it is given.
using BenchEntry = std::function<void(Bencher&)>;

/// A registered case: its descriptor and the function the runner calls to run it.
struct TestCase {
  CaseDescriptor descriptor;
  std::variant<TestEntry, BenchEntry> entry;

  bool is_benchmark() const { return std::holds_alternative<BenchEntry>(entry); }
};

}  // namespace runner
