#include "runner/core/case_registry.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "runner/core/quoting.hpp"

namespace runner {
namespace {

std::vector<const TestCase*>& registry() {
  // A function-local static: registrations in other files may run before this file's statics.
  static std::vector<const TestCase*> cases;
  return cases;
}

bool by_name(const TestCase* a, const TestCase* b) {
  return a->descriptor.name < b->descriptor.name;
}

std::string place(const CaseDescriptor& descriptor) {
  return descriptor.source_path + ":" + std::to_string(descriptor.start_line);
}

// Discovery splits a listing at line breaks and keeps ";", "[" and "]" as 0x1C-0x1E while the
// names travel through CMake lists: a name holding one of these would come back as another.
bool is_listable(std::string_view name) {
  return name.find_first_of("\n\x1c\x1d\x1e") == std::string_view::npos;
}

}  // namespace

bool register_case(const TestCase& test) {
  registry().push_back(&test);
  return true;
}

std::span<const TestCase* const> registered_cases() {
  std::vector<const TestCase*>& cases = registry();
  if (!std::is_sorted(cases.begin(), cases.end(), by_name)) {
    std::stable_sort(cases.begin(), cases.end(), by_name);
  }
  return cases;
}

std::optional<std::string> duplicate_name_message(std::span<const TestCase* const> cases) {
  std::vector<const TestCase*> sorted(cases.begin(), cases.end());
  // Registries come sorted by name already; the sort is for those that do not.
  if (!std::is_sorted(sorted.begin(), sorted.end(), by_name)) {
    std::stable_sort(sorted.begin(), sorted.end(), by_name);
  }
  const auto twin = std::adjacent_find(
      sorted.begin(), sorted.end(),
      [](const auto* a, const auto* b) { return a->descriptor.name == b->descriptor.name; });
  if (twin == sorted.end()) return std::nullopt;
  const CaseDescriptor& first = (*twin)->descriptor;
  const CaseDescriptor& second = (*std::next(twin))->descriptor;
  return "two cases are named `" + first.name + "`, at " + place(first) + " and " + place(second) +
         "; each case needs a name of its own";
}

std::optional<std::string> unlistable_name_message(std::span<const TestCase* const> cases) {
  const auto unlistable = std::find_if(cases.begin(), cases.end(), [](const TestCase* test) {
    return !is_listable(test->descriptor.name);
  });
  if (unlistable == cases.end()) return std::nullopt;
  const CaseDescriptor& descriptor = (*unlistable)->descriptor;
  return "the case named " + debug_quoted(descriptor.name) + ", at " + place(descriptor) +
         ", holds a line break or one of the bytes 0x1C-0x1E, which a listing cannot carry; "
         "each case needs a name without them";
}

}  // namespace runner
