#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "runner/core/case_descriptor.hpp"
#include "runner/core/records.hpp"
#include "runner/records/record_book.hpp"

namespace runner {

/// The cases a listing or run keeps, in input order; ignore marks cleared as the ignored mode
/// asks (on the copies, never on the registry).
std::vector<TestCase> select_cases(std::span<const TestCase* const> cases,
                                   const RunOptions& options);

/// What a run works on after selection: plain cases in selection order (benchmarks converted
/// to plain cases unless benchmarks run), benchmarks to measure, and the filtered-out count.
/// A converted benchmark keeps its benchmark entry (and `is_benchmark()`), unpadded; it sits in
/// `tests`, and the engine runs it once as a plain case.
struct RunSelection {
  std::vector<TestCase> tests;
  std::vector<TestCase> benchmarks;
  std::uint64_t filtered_out = 0;
  /// A run sharded by a timings file that names none of its selected cases (while there are
  /// some): the file is stale or another suite's, and every case counted the same.
  bool timings_name_no_case = false;
};

/// Selection for a run (not a listing); a sharded run keeps only its shard's share of the
/// selected cases (by time, when the shard has timings), a rerun of what failed only those of
/// them whose latest record in `history` failed, and counts the others as filtered out.
RunSelection select_for_run(std::span<const TestCase* const> cases, const RunOptions& options,
                            const RecordBook* history = nullptr);

/// A case of a run with its number: its place in selection order, which stays with it whatever
/// order it runs in.
struct QueuedCase {
  std::uint64_t id;
  TestCase test_case;
};

/// The whole order of a run: the plain cases in the order they start (shuffled when the run has
/// a seed), then the benchmarks, numbered after them and padded on the right; the cases that
/// selection left out, and the seed.
struct RunPlan {
  std::vector<QueuedCase> queue;
  std::vector<QueuedCase> benchmarks;
  std::uint64_t filtered_out = 0;
  std::optional<std::uint64_t> seed;
  /// As the selection's (`RunSelection::timings_name_no_case`).
  bool timings_name_no_case = false;
  /// A rerun of what failed found no selected case that did.
  bool nothing_to_rerun = false;
};

/// Selects a run's cases (`select_for_run`) and puts them in the order the run takes them, with
/// the run's seed (`shuffle_seed`, which the settings take from the clock when none is given),
/// or the order the records in `history` give (a run is never both shuffled and so ordered).
RunPlan plan_run(std::span<const TestCase* const> cases, const RunOptions& options,
                 const RecordBook* history = nullptr);

/// The shuffled order of `names` for `seed`: position k of the result holds the index (into
/// `names`) of the case that runs k-th. Fixed bit for bit across platforms.
std::vector<std::size_t> shuffle_order(std::uint64_t seed,
                                       const std::vector<std::string_view>& names);

}  // namespace runner
