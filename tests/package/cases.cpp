// Three cases of an outside project, written with the public headers alone: a plain one with a
// helper thread, one whose name no identifier can have, and an ignored one.
#include "runner/public/cases.hpp"

#include <optional>
#include <string>

#include "runner/public/main.hpp"

TARV_TEST(adds_up) {
  runner::HelperThread helper = runner::start_helper_thread([] {
    if (2 + 2 != 4) runner::fail("the helper cannot add");
  });
  if (!helper.join() || 1 + 1 != 2) runner::fail("arithmetic is broken");
}

TARV_TEST(not_yet, ignore("waits for a feature")) { runner::fail("must not run"); }

namespace {

// Spaces, a semicolon and brackets must survive discovery and the CTest file.
const runner::TestCase odd_name_case = runner::make_case(
    "odd name; with [brackets]", __FILE__, __LINE__, 1, {},
    runner::TestEntry([]() -> std::optional<std::string> { return std::nullopt; }));

const runner::TestCase* const kRegistry[] = {&adds_up_case, &not_yet_case, &odd_name_case};

}  // namespace

int main(int argc, char** argv) { return runner::test_main(argc, argv, kRegistry); }
