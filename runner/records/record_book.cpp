/*
 * Keeps one record per case name, settled as each is added, so the order of adding matters only
 * between records with equal end times.
 */
#include "runner/records/record_book.hpp"

namespace runner {

void RecordBook::add(std::string_view name, const RecordFields& fields) {
  const auto found = latest_.find(name);
  if (found == latest_.end()) {
    latest_.emplace(std::string(name), fields);
  } else if (fields.ended_at_ns >= found->second.ended_at_ns) {
    // With 100 held, a record ended at 99 is dropped, while 100 or 101 replaces it.
    found->second = fields;
  }
}

std::optional<RecordFields> RecordBook::latest(std::string_view name) const {
  const auto found = latest_.find(name);
  if (found == latest_.end()) return std::nullopt;
  return found->second;
}

std::vector<CaseRecord> RecordBook::records() const {
  std::vector<CaseRecord> all;
  all.reserve(latest_.size());
  for (const auto& [name, fields] : latest_) all.push_back(CaseRecord{name, fields});
  return all;
}

}  // namespace runner
