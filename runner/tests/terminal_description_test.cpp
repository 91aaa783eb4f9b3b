// A terminal description's strings as the runner writes them: padding delays, which only tell a
// terminal library how long to wait, never reach the output.
#include "runner/reporting/terminal_description.hpp"

#include <gtest/gtest.h>

#include <string>

namespace runner {
namespace {

struct Padded {
  const char* what;
  std::string sequence;
  std::string written;
};

TEST(TerminalDescription, PaddingDelaysAreDroppedAndEverythingElseKept) {
  const Padded table[] = {
      {"no delay", "\x1b[0m", "\x1b[0m"},
      {"a delay after the sequence", "\x1b[0m$<2>", "\x1b[0m"},
      {"a delay before it", "$<5>\x1b[31m", "\x1b[31m"},
      {"a proportional, mandatory, fractional delay", "\x1b(B$<1.5*/>\x1b[m", "\x1b(B\x1b[m"},
      {"several delays", "$<1>a$<20/>b$<3*>", "ab"},
      {"a dollar alone", "a$b", "a$b"},
      {"an empty delay", "a$<>b", "a$<>b"},
      {"text that is not a delay", "a$<x5>b", "a$<x5>b"},
      {"an unclosed delay", "a$<5", "a$<5"},
      {"a delay right after one that is not", "$<x>$<5>b", "$<x>b"},
  };
  for (const Padded& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(without_delays(row.sequence), row.written);
  }
}

}  // namespace
}  // namespace runner
