#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/records/case_record.hpp"

namespace runner {

/// What the records know of each case: its latest record, by the time the case ended. Records
/// may come twice (a merge racing a read); the latest wins, so a repeat changes nothing.
class RecordBook {
 public:
  /// Keeps `fields` for `name` unless the book holds a later record of it; of two records that
  /// ended at the same moment, the one added last.
  void add(std::string_view name, const RecordFields& fields);

  /// The latest record of `name`, when there is one.
  std::optional<RecordFields> latest(std::string_view name) const;

  std::size_t size() const { return latest_.size(); }

  /// Every case's latest record, in no particular order.
  std::vector<CaseRecord> records() const;

 private:
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, RecordFields, NameHash, std::equal_to<>> latest_;
};

}  // namespace runner
