#include "runner/core/case_registry.hpp"

#include <algorithm>
#include <vector>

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

}  // namespace runner
