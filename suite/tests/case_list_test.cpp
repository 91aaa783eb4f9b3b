/*
 * Checks how `all_cases` joins the compiled cases with those made from transcripts. It returns a
 * variant: on success a list of pointers in name order, or a message when two cases share a name.
 * The pointers lead back into the caller's own containers, so these must outlive the list.
 */
#include "suite/entry/case_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace suite {
namespace {

// Builds a case with just the fields these tests look at. Its entry does nothing, as the tests
// only list the cases and do not run them.
runner::TestCase case_at(std::string name, std::string source_path, std::uint64_t line) {
  runner::CaseDescriptor descriptor;
  descriptor.name = std::move(name);
  descriptor.source_path = std::move(source_path);
  descriptor.start_line = line;
  return runner::TestCase{std::move(descriptor),
                          runner::TestEntry([]() -> std::optional<std::string> { return {}; })};
}

std::vector<std::string> names_of(const std::vector<const runner::TestCase*>& cases) {
  std::vector<std::string> names;
  for (const runner::TestCase* test : cases) names.push_back(test->descriptor.name);
  return names;
}

TEST(AllCases, CompiledCasesAndTranscriptsRunTogetherInNameOrder) {
  const runner::TestCase b = case_at("golden_b", "tests/golden_tarv.cpp", 10);
  const runner::TestCase d = case_at("golden_d", "tests/golden_tarv.cpp", 20);
  const std::vector<const runner::TestCase*> compiled = {&b, &d};
  // Adding to the end of a deque leaves the existing elements where they are, so pointers to them
  // stay valid.
  std::deque<runner::TestCase> transcripts;
  for (const char* name : {"golden_a", "golden_c", "golden_e"}) {
    transcripts.push_back(case_at(name, "tests/golden/tarv/x.t", 1));
  }
  const auto cases = all_cases(compiled, transcripts);
  // The message is read only when the check fails, which is when the variant holds the string;
  // reading it otherwise would throw.
  ASSERT_TRUE((std::holds_alternative<std::vector<const runner::TestCase*>>(cases)))
      << std::get<std::string>(cases);
  const auto& merged = std::get<std::vector<const runner::TestCase*>>(cases);
  EXPECT_EQ(names_of(merged),
            (std::vector<std::string>{"golden_a", "golden_b", "golden_c", "golden_d", "golden_e"}));
  // The runner runs the very cases it was given, not copies of them.
  ASSERT_EQ(merged.size(), 5u);
  // Addresses are compared, not names. The three transcripts land at places 0, 2 and 4 and the
  // compiled cases between them, at 1 and 3.
  EXPECT_EQ(merged[0], &transcripts[0]);
  EXPECT_EQ(merged[1], &b);
  EXPECT_EQ(merged[3], &d);
  EXPECT_EQ(merged[4], &transcripts[2]);
}

// The shared name sits at different places in the two lists, beside names that do not clash. The
// message gives the compiled case's place first, then the transcript's.
TEST(AllCases, TwoCasesOfOneNameRefuseTheStartNamingWhereEachIsWritten) {
  const runner::TestCase compiled_case = case_at("golden_x", "tests/golden_tarv.cpp", 42);
  const runner::TestCase other = case_at("golden_y", "tests/golden_tarv.cpp", 50);
  const std::vector<const runner::TestCase*> compiled = {&compiled_case, &other};
  std::deque<runner::TestCase> transcripts;
  transcripts.push_back(case_at("golden_a", "tests/golden/tarv/a.t", 1));
  transcripts.push_back(case_at("golden_x", "tests/golden/tarv/x.t", 1));
  const auto cases = all_cases(compiled, transcripts);
  ASSERT_TRUE(std::holds_alternative<std::string>(cases));
  EXPECT_EQ(std::get<std::string>(cases),
            "the case golden_x is written twice: at tests/golden_tarv.cpp:42 and at "
            "tests/golden/tarv/x.t:1");
}

}  // namespace
}  // namespace suite
