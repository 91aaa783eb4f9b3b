// The cost of a run's records: the record of a 10,000-case run (each outcome noted as it is
// reported, the file written, the directory's bound checked), and reading (merging) 100 record
// files of 10,000 cases each. Prints the median of several repetitions, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/records/record_directory.hpp"
#include "runner/records/run_recorder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kCases = 10000;
constexpr std::size_t kFiles = 100;

// Every call yields the same names and durations, and only the times move with `at`. Durations
// cycle through 137 to 1136 microseconds: case 999 gets 1136 and case 1000 gets 137 again.
std::vector<runner::CaseRecord> run_of(std::size_t cases, std::int64_t at) {
  std::vector<runner::CaseRecord> records;
  records.reserve(cases);
  for (std::size_t i = 0; i < cases; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "case_%06zu", i);
    records.push_back(runner::CaseRecord{
        name, runner::RecordFields{runner::RecordedOutcome::Passed,
                                   std::chrono::microseconds(137 + i % 1000), at + int(i)}});
  }
  return records;
}

// Only the call to `work` is timed. The middle sample is taken after sorting, index 10 of 21 or 3
// of 7, so `repetitions` must be at least 1.
template <typename Work>
double median_ms(int repetitions, Work work) {
  std::vector<double> samples;
  for (int i = 0; i < repetitions; ++i) {
    const Clock::time_point start = Clock::now();
    work(i);
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/records-cost-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // Despite its name, this forwards each line to stderr; the copy into a string supplies the
  // terminator `fputs` needs.
  const auto ignore = [](std::string_view line) { std::fputs(std::string(line).c_str(), stderr); };

  // The outcomes are built once, ahead of the timing, so their construction is not counted in the
  // write figure.
  std::vector<runner::CaseOutcome> outcomes;
  for (const runner::CaseRecord& record : run_of(kCases, 0)) {
    runner::CaseOutcome outcome;
    outcome.descriptor.name = record.name;
    outcome.result = runner::result::Ok{};
    outcome.ran = record.fields.duration;
    outcomes.push_back(std::move(outcome));
  }
  const double write_ms = median_ms(21, [&](int i) {
    // A directory per repetition keeps files of earlier repetitions out of the bound check.
    const fs::path dir = root / ("write" + std::to_string(i));
    runner::PendingRecordFile file(dir, 1'700'000'000'000'000'000 + i);
    // The recorder passes its records on through this callback, which holds `file` by reference,
    // so `file` has to be declared first.
    runner::RunRecorder recorder([&file](const runner::CaseRecord& record) { file.add(record); });
    for (const runner::CaseOutcome& outcome : outcomes) recorder.note(outcome, false);
    file.finish();
    runner::bound_record_directory(dir, runner::kRecordFileLimit, ignore);
  });

  const fs::path merged = root / "read";
  for (std::size_t file = 0; file < kFiles; ++file) {
    // Starts lie 1,000,000,000 apart while one file's times span only 9,999, so the files' ranges
    // never overlap.
    const std::int64_t at = 1'700'000'000'000'000'000 + std::int64_t(file) * 1'000'000'000;
    runner::write_record_file(merged, run_of(kCases, at), at);
  }
  std::size_t cases_read = 0;
  const double read_ms =
      median_ms(7, [&](int) { cases_read = runner::read_record_directory(merged, ignore).size(); });

  std::printf("the record of a %zu-case run, noted and written: %.2f ms\n", kCases, write_ms);
  std::printf("read %zu record files of %zu cases each (%zu cases): %.2f ms\n", kFiles, kCases,
              cases_read, read_ms);
  fs::remove_all(root);
  // All files repeat the same case names, so a correct merge of 100 times 10,000 records leaves
  // 10,000; any other size makes the benchmark fail.
  return cases_read == kCases ? 0 : 1;
}
