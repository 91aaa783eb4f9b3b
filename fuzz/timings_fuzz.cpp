// Reading a timings file must never crash, and what it accepts must read back the same once
// written out again in the file's own form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "runner/core/markup_escape.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/utf8.hpp"
#include "runner/records/timings_reader.hpp"

// The input is parsed, each accepted entry is written as one JSON object per line, and that text
// is parsed again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::variant<runner::CaseTimings, std::string> read = runner::parse_timings(input, "f");
  if (const auto* refused = std::get_if<std::string>(&read)) {
    // A refusal message has to begin with the file name passed in, here "f", and a colon.
    if (!refused->starts_with("f:")) std::abort();
    return 0;
  }
  const runner::CaseTimings& timings = std::get<runner::CaseTimings>(read);
  // Names must be valid UTF-8, because json_string decodes lossily and would otherwise change
  // them.
  if (!runner::is_valid_utf8(input)) std::abort();
  std::string written;
  for (const auto& [name, ms] : timings.milliseconds) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, aborts
    // along with negative values.
    if (!(ms >= 0) || !std::isfinite(ms)) std::abort();
    written += "{\"name\":" + runner::json_string(name) +
               ",\"ms\":" + runner::shortest_decimal(ms) + "}\n";
  }
  const std::variant<runner::CaseTimings, std::string> again = runner::parse_timings(written, "f");
  if (!std::holds_alternative<runner::CaseTimings>(again)) std::abort();
  // Compared without tolerance, so the decimal text must restore exactly the same number.
  if (std::get<runner::CaseTimings>(again).milliseconds != timings.milliseconds) std::abort();
  return 0;
}
