/*
 * Checks the registry of golden cases against the source text that declares them. One helper reads
 * that source as lines, and two tests compare it with the registry: one by declared names, the
 * other by the positions each descriptor records. The other two pin the expected names and flags
 * without reading the source.
 */
#include "suite/entry/golden_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "runner/core/registration.hpp"
#include "suite/settings/project_paths.hpp"

namespace suite {
namespace {

// A file that cannot be opened yields an empty vector, not an error. Line n of the file is element
// n - 1.
std::vector<std::string> source_lines() {
  std::ifstream file(project_dir() / "tests/golden_tarv.cpp");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(GoldenRegistry, HoldsTheNineCasesInNameOrder) {
  std::vector<std::string> names;
  for (const runner::TestCase* test : golden_registry()) names.push_back(test->descriptor.name);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "golden_cleanup_session_empty", "golden_deliver", "golden_deliver_no_target",
                       "golden_list_empty", "golden_session_resume_empty", "golden_setup",
                       "golden_stop_all", "golden_stop_nonexistent", "golden_unknown_cmd"}));
}

TEST(GoldenRegistry, EveryCaseDeclaredInTheFileIsInTheRegistry) {
  // Nothing is listed by hand: a TARV_TEST at the start of a line is a case that runs.
  std::vector<std::string> declared;
  for (const std::string& line : source_lines()) {
    // Searching from position 0 matches only at the line's start, so indented or commented-out
    // declarations are not counted.
    if (line.rfind("TARV_TEST(", 0) != 0) continue;
    const std::size_t name_start = std::string("TARV_TEST(").size();
    declared.push_back(line.substr(name_start, line.find_first_of(",)") - name_start));
  }
  // Only the declared names are sorted, so the registry must already be in name order, whatever
  // the order in the source.
  std::sort(declared.begin(), declared.end());
  std::vector<std::string> registered;
  for (const runner::TestCase* test : golden_registry()) {
    registered.push_back(test->descriptor.name);
  }
  EXPECT_EQ(registered, declared);
}

TEST(GoldenRegistry, EveryCaseIsAPlainIntegrationTest) {
  for (const runner::TestCase* test : golden_registry()) {
    const runner::CaseDescriptor& d = test->descriptor;
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(test->is_benchmark());
    EXPECT_FALSE(d.ignore);
    EXPECT_FALSE(d.ignore_message.has_value());
    EXPECT_FALSE(d.expected_failure.expected());
    EXPECT_FALSE(d.fails_to_compile);
    EXPECT_FALSE(d.compile_only);
    EXPECT_EQ(d.kind, runner::CaseKind::Integration);
    EXPECT_EQ(d.padding, runner::NamePadding::None);
  }
}

TEST(GoldenRegistry, DescriptorsPointAtTheCaseNamesInTheSource) {
  const std::vector<std::string> lines = source_lines();
  ASSERT_FALSE(lines.empty());
  for (const runner::TestCase* test : golden_registry()) {
    const runner::CaseDescriptor& d = test->descriptor;
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.source_path, "tests/golden_tarv.cpp");
    EXPECT_EQ(d.end_line, d.start_line);
    EXPECT_EQ(d.start_col, runner::kTestNameColumn);
    // Columns count from 1 and the end is exclusive: golden_setup, 12 characters after the 10 of
    // the macro opening, spans 11 to 23.
    EXPECT_EQ(d.end_col - d.start_col, d.name.size());
    // These bounds must hold before the indexing below; a line of 0 would wrap around.
    ASSERT_GE(d.start_line, 1u);
    ASSERT_LE(d.start_line, lines.size());
    const std::string& line = lines[d.start_line - 1];
    ASSERT_GE(line.size(), d.end_col - 1);
    EXPECT_EQ(line.substr(d.start_col - 1, d.end_col - d.start_col), d.name) << line;
    EXPECT_EQ(line.substr(0, d.start_col - 1), "TARV_TEST(") << line;
    // The name must end here: golden_deliver would otherwise also match the beginning of
    // golden_deliver_no_target.
    EXPECT_FALSE(std::isalnum(static_cast<unsigned char>(line[d.end_col - 1])) ||
                 line[d.end_col - 1] == '_')
        << line;
  }
}

}  // namespace
}  // namespace suite
