/*
 * Merges compiled cases and transcripts into one sorted list of pointers, or returns a message
 * when a name occurs twice. The cases themselves are not copied, so both sources must outlive the
 * list.
 */
#include "suite/entry/case_list.hpp"

#include <algorithm>

namespace suite {
namespace {

/// Where a case is written, as a developer would look for it.
std::string written_at(const runner::CaseDescriptor& descriptor) {
  return descriptor.source_path + ":" + std::to_string(descriptor.start_line);
}

}  // namespace

std::variant<std::vector<const runner::TestCase*>, std::string> all_cases(
    std::span<const runner::TestCase* const> compiled,
    const std::deque<runner::TestCase>& transcripts) {
  std::vector<const runner::TestCase*> cases(compiled.begin(), compiled.end());
  for (const runner::TestCase& transcript : transcripts) cases.push_back(&transcript);
  // Sorting puts equal names side by side, which the search for neighbours below relies on. Being
  // stable, it keeps a compiled case ahead of a transcript of the same name, so the message gives
  // the compiled one's place first.
  std::stable_sort(cases.begin(), cases.end(),
                   [](const runner::TestCase* a, const runner::TestCase* b) {
                     return a->descriptor.name < b->descriptor.name;
                   });
  const auto same = std::adjacent_find(cases.begin(), cases.end(),
                                       [](const runner::TestCase* a, const runner::TestCase* b) {
                                         return a->descriptor.name == b->descriptor.name;
                                       });
  if (same != cases.end()) {
    return "the case " + (*same)->descriptor.name + " is written twice: at " +
           written_at((*same)->descriptor) + " and at " +
           written_at((*std::next(same))->descriptor);
  }
  return cases;
}

}  // namespace suite
