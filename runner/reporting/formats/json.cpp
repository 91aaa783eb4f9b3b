/*
 * Turns the events of a listing or a run into JSON records. Each event handler joins its fields
 * into one string, without the outer braces, and hands it to write_record, which adds them and
 * flushes. Nothing is gathered between events, so a reader can follow the run as it goes. By
 * convention the first field has no comma and later ones bring their own ", " in front.
 */
#include "runner/reporting/formats/json.hpp"

#include <cmath>

#include "runner/core/case_result.hpp"
#include "runner/core/markup_escape.hpp"
#include "runner/core/number_text.hpp"
#include "runner/core/overloaded.hpp"

namespace runner {
namespace {

/// A number value; a value that is not finite has no JSON number and is written as null.
std::string json_number(double value) {
  return std::isfinite(value) ? shortest_decimal(value) : "null";
}

std::string json_seconds(Duration duration) { return json_number(to_seconds(duration)); }

std::string json_bool(bool value) { return value ? "true" : "false"; }

// A benchmark's record has a shape of its own, with no "event" field, which is why it does not go
// through test_fields. Both figures pass through json_number, so one that is not finite appears as
// null and the line still parses.
std::string bench_fields(const CaseDescriptor& descriptor, const result::Bench& bench) {
  std::string fields = R"("type": "bench", "name": )" + json_string(descriptor.name) +
                       ", \"median\": " + json_number(bench.median_ns) +
                       ", \"deviation\": " + json_number(bench.spread_ns);
  // A throughput of zero means there is none to report, and the key is left out instead of being
  // written as 0.
  if (bench.mib_per_second != 0) {
    fields += ", \"mib_per_second\": " + std::to_string(bench.mib_per_second);
  }
  return fields;
}

/// The fields every test record starts with; `shown_output` is left out when empty.
std::string test_fields(const CaseDescriptor& descriptor, const CaseResult& result,
                        std::optional<Duration> duration, std::string_view shown_output) {
  std::string fields = R"("type": "test", "name": )" + json_string(descriptor.name) +
                       ", \"event\": \"" + std::string(result_word(result)) + "\"";
  // With no duration the key is absent, so a reader can tell an unmeasured case from one that took
  // zero seconds.
  if (duration) fields += ", \"exec_time\": " + json_seconds(*duration);
  if (!shown_output.empty()) fields += ", \"stdout\": " + json_string(shown_output);
  return fields;
}

// The leading comma lets the result be appended straight after test_fields; it cannot open a
// record.
std::string message_field(std::string_view message) {
  return ", \"message\": " + json_string(message);
}

}  // namespace

void JsonReport::list_start() { write_record(R"("type": "suite", "event": "discovery")"); }

void JsonReport::list_entry(const CaseDescriptor& descriptor, std::string_view kind_word) {
  // The kind word becomes the record's type without escaping, so it must hold no quote or
  // backslash. A case without an ignore message gets an empty string, which keeps the set of keys
  // the same for each entry.
  write_record("\"type\": \"" + std::string(kind_word) + "\", \"event\": \"discovered\"" +
               ", \"name\": " + json_string(descriptor.name) +
               ", \"ignore\": " + json_bool(descriptor.ignore) +
               ", \"ignore_message\": " + json_string(descriptor.ignore_message.value_or("")) +
               ", \"source_path\": " + json_string(descriptor.source_path) +
               ", \"start_line\": " + std::to_string(descriptor.start_line) +
               ", \"start_col\": " + std::to_string(descriptor.start_col) +
               ", \"end_line\": " + std::to_string(descriptor.end_line) +
               ", \"end_col\": " + std::to_string(descriptor.end_col));
}

// Ignored cases are not taken off the total: 3 tests and 2 benchmarks, one of them ignored, give a
// total of 5 and ignored 1.
void JsonReport::list_end(const ListSummary& summary) {
  write_record(R"("type": "suite", "event": "completed", "tests": )" +
               std::to_string(summary.tests) +
               ", \"benchmarks\": " + std::to_string(summary.benchmarks) +
               ", \"total\": " + std::to_string(summary.tests + summary.benchmarks) +
               ", \"ignored\": " + std::to_string(summary.ignored));
}

void JsonReport::run_start(std::uint64_t count, std::optional<std::uint64_t> seed) {
  std::string fields =
      R"("type": "suite", "event": "started", "test_count": )" + std::to_string(count);
  // The seed is written only for a run that has one, so the key's presence tells a reader that the
  // order was shuffled.
  if (seed) fields += ", \"shuffle_seed\": " + std::to_string(*seed);
  write_record(fields);
}

void JsonReport::case_started(const CaseDescriptor& descriptor) {
  write_record(R"("type": "test", "event": "started", "name": )" + json_string(descriptor.name));
}

// This event is a notice and not a result: it carries no duration or output. A case that really
// exceeds its limit is reported by case_result with a "reason" field.
void JsonReport::case_still_running(const CaseDescriptor& descriptor) {
  write_record(R"("type": "test", "event": "timeout", "name": )" + json_string(descriptor.name));
}

void JsonReport::case_result(const CaseDescriptor& descriptor, const CaseResult& result,
                             std::optional<Duration> duration, std::string_view captured) {
  // Closing fields go after the shared ones and must be empty or start with a comma, since they
  // are joined on as they are.
  const auto write_test = [&](std::string_view shown_output, const std::string& closing_fields) {
    write_record(test_fields(descriptor, result, duration, shown_output) + closing_fields);
  };
  std::visit(Overloaded{
                 // A passing case's output is only shown when asked for; any other's always is.
                 [&](const result::Ok&) { write_test(show_output_ ? captured : "", {}); },
                 [&](const result::Failed&) { write_test(captured, {}); },
                 [&](const result::FailedWithMessage& failed) {
                   // The failure's message has a field apart from the captured output, so both can
                   // appear in the same record.
                   write_test(captured, message_field(failed.message));
                 },
                 [&](const result::Ignored&) {
                   // An ignored case has a message only when its descriptor gives a reason; an
                   // empty reason still yields an empty "message".
                   const std::optional<std::string>& reason = descriptor.ignore_message;
                   write_test(captured, reason ? message_field(*reason) : std::string());
                 },
                 [&](const result::Bench& bench) { write_record(bench_fields(descriptor, bench)); },
                 [&](const result::TimedOut&) {
                   // The reason is a ready-made field, already quoted and led by its comma, so it
                   // needs no escaping.
                   write_test(captured, R"(, "reason": "time limit exceeded")");
                 },
             },
             result);
}

// The event word and the returned value come from the same run_succeeded test, so the stream and
// the caller agree on the outcome.
bool JsonReport::run_end(const RunSummary& summary) {
  std::string fields = "\"type\": \"suite\", \"event\": \"" +
                       std::string(run_succeeded(summary) ? "ok" : "failed") +
                       "\", \"passed\": " + std::to_string(summary.passed) +
                       ", \"failed\": " + std::to_string(summary.failed) +
                       ", \"ignored\": " + std::to_string(summary.ignored) +
                       ", \"measured\": " + std::to_string(summary.measured) +
                       ", \"filtered_out\": " + std::to_string(summary.filtered_out);
  if (summary.elapsed) fields += ", \"exec_time\": " + json_seconds(*summary.elapsed);
  write_record(fields);
  return run_succeeded(summary);
}

// Each record goes out whole in one write, so records never share a line with other output.
void JsonReport::write_record(const std::string& fields) {
  sink_->write("{ " + fields + " }\n");
  // Flushing after each record lets a reader at the other end see it without waiting for a buffer
  // to fill.
  sink_->flush();
}

}  // namespace runner
