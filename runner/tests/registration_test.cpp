// Cases that register themselves, and the refusal of a registry that names two cases alike or
// gives one a name a listing cannot carry.
#include "runner/core/registration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/case_registry.hpp"
#include "runner/execution/bencher.hpp"
#include "testing/child_run.hpp"

// Declared out of name order on purpose; each one's line is noted just above it.
constexpr std::uint64_t kZuluLine = __LINE__ + 1;
// Must stay on the line right after its constant: a line put between them makes __LINE__ + 1 wrong
// and the line checks below fail.
TARV_TEST(registration_zulu) {}

constexpr std::uint64_t kAlphaLine = __LINE__ + 1;
TARV_TEST(registration_alpha, ignore("waits")) {}

constexpr std::uint64_t kMikeLine = __LINE__ + 1;
TARV_BENCH(registration_mike, timer) {
  timer.iter([] {});
}

namespace runner {
namespace {

// The registry may hold cases from elsewhere in the program, so those declared here are picked out
// by source path, in the registry's order. The whole path is compared: moving or renaming this
// file means changing the literal too.
std::vector<const TestCase*> cases_of_this_file() {
  std::vector<const TestCase*> found;
  for (const TestCase* test : registered_cases()) {
    if (test->descriptor.source_path == "runner/tests/registration_test.cpp") found.push_back(test);
  }
  return found;
}

TEST(SelfRegistration, DeclaredCasesAreRegisteredInNameOrderWithTheirLines) {
  const std::vector<const TestCase*> cases = cases_of_this_file();
  // Fatal, because the indexes 0 to 2 below would run past a shorter list. Another case declared
  // in this file changes the count.
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[0]->descriptor.name, "registration_alpha");
  EXPECT_EQ(cases[0]->descriptor.start_line, kAlphaLine);
  EXPECT_TRUE(cases[0]->descriptor.ignore);
  EXPECT_EQ(cases[1]->descriptor.name, "registration_mike");
  EXPECT_EQ(cases[1]->descriptor.start_line, kMikeLine);
  EXPECT_EQ(cases[1]->descriptor.start_col, kBenchNameColumn);
  EXPECT_TRUE(cases[1]->is_benchmark());
  EXPECT_EQ(cases[2]->descriptor.name, "registration_zulu");
  EXPECT_EQ(cases[2]->descriptor.start_line, kZuluLine);
  EXPECT_EQ(cases[2]->descriptor.start_col, kTestNameColumn);
  // The constants a registry of its own would list are the registered ones.
  EXPECT_EQ(cases[2], &registration_zulu_case);
}

TEST(SelfRegistration, RegisteredCasesAreInAscendingByteOrder) {
  const std::span<const TestCase* const> cases = registered_cases();
  for (std::size_t i = 1; i < cases.size(); ++i) {
    // Equal neighbours pass, as this test is about order alone; duplicate_name_message deals with
    // repeated names. Starting at 1 keeps i - 1 in range, and an empty registry has nothing to
    // compare.
    EXPECT_LE(cases[i - 1]->descriptor.name, cases[i]->descriptor.name);
  }
}

TestCase named(std::string name, std::string file, std::uint64_t line) {
  return make_case(name, file.c_str(), line, kTestNameColumn, {},
                   TestEntry([]() -> std::optional<std::string> { return std::nullopt; }));
}

TEST(DuplicateNames, TheFirstPairOfEqualNamesIsRefusedWithBothPlaces) {
  // make_case keeps the file name's pointer: the texts must outlive the cases.
  static const std::string kA = "a.cpp";
  static const std::string kB = "b.cpp";
  const TestCase one = named("one", kA, 3);
  const TestCase two = named("two", kA, 7);
  const TestCase other_two = named("two", kB, 9);
  const TestCase Two = named("Two", kB, 11);
  const struct {
    const char* what;
    std::vector<const TestCase*> cases;
    std::optional<std::string> message;
  } table[] = {
      {"none", {}, std::nullopt},
      {"distinct, letter case counts", {&one, &two, &Two}, std::nullopt},
      {"the same name in two files",
       {&one, &two, &other_two},
       "two cases are named `two`, at a.cpp:7 and b.cpp:9; each case needs a name of its own"},
      {"unsorted",
       {&other_two, &one, &two},
       "two cases are named `two`, at b.cpp:9 and a.cpp:7; each case needs a name of its own"},
      {"one case listed twice",
       {&one, &one},
       "two cases are named `one`, at a.cpp:3 and a.cpp:3; each case needs a name of its own"},
  };
  // In the unsorted row other_two comes before two with `one` between them: equal names need not
  // be neighbours, and the message gives the places in list order. The last row holds the same
  // pointer twice, which counts as a repeat too.
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(duplicate_name_message(row.cases), row.message);
  }
}

TEST(DuplicateNames, AProgramDeclaringANameTwiceRefusesToStart) {
  // A plain run, a listing, the help and an exact selection must all end alike, so the names are
  // judged before any of these prints output of its own.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--list"}, {"--help"}, {"single", "--exact"}}) {
    SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
    test_support::ChildSetup setup;
    setup.args = args;
    const test_support::Finished run =
        test_support::run_child(RUNNER_FIXTURE_DUPLICATE_PATH, setup);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        "error: two cases are named `twin`, at runner/tests/fixture/duplicate_name_first.cpp:6 and "
        "runner/tests/fixture/duplicate_name_second.cpp:4; each case needs a name of its own\n");
  }
}

TEST(UnlistableNames, ANameWithALineBreakOrASeparatorByteIsRefusedWithItsPlace) {
  static const std::string kA = "a.cpp";
  const TestCase plain = named("plain; [odd] name", kA, 2);
  const TestCase broken = named("two\nlines", kA, 4);
  // A hex escape runs on for as long as hex digits follow. The `y` ends it here; a letter from a
  // to f in its place would become part of the escape.
  const TestCase file_separator = named("x\x1cy", kA, 6);
  const TestCase group_separator = named("x\x1dy", kA, 8);
  const TestCase record_separator = named("x\x1ey", kA, 10);
  const TestCase unit_separator = named("x\x1fy", kA, 12);
  // Builds the expected message around the name in its escaped form. The rows pass raw literals,
  // so `\n` there is a backslash and an n: the message shows the line break without holding one.
  const auto refusal = [](std::string quoted, std::string place) {
    return "the case named " + quoted + ", at " + place +
           ", holds a line break or one of the bytes 0x1C-0x1E, which a listing cannot carry; "
           "each case needs a name without them";
  };
  // 0x1F lies just past the refused range and marks its upper edge. The last row has two bad
  // names, and the one earlier in the list is reported although its line, 10, is the higher.
  const struct {
    const char* what;
    std::vector<const TestCase*> cases;
    std::optional<std::string> message;
  } table[] = {
      {"none", {}, std::nullopt},
      {"spaces, semicolons, brackets and 0x1F are carried",
       {&plain, &unit_separator},
       std::nullopt},
      {"a line break", {&plain, &broken}, refusal(R"("two\nlines")", "a.cpp:4")},
      {"0x1C", {&file_separator}, refusal(R"("x\u{1c}y")", "a.cpp:6")},
      {"0x1D", {&group_separator}, refusal(R"("x\u{1d}y")", "a.cpp:8")},
      {"0x1E, the first of two",
       {&record_separator, &broken},
       refusal(R"("x\u{1e}y")", "a.cpp:10")},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(unlistable_name_message(row.cases), row.message);
  }
}

}  // namespace
}  // namespace runner
