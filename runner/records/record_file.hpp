#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "runner/records/case_record.hpp"

// The text of one record file:
//
//   tarv-records 1
//   <ended at, ns since 1970> <duration, ns> <outcome word> <case name>
//   ...
//   end <number of case lines>
//
// The name comes last, so it may hold spaces; a case name never holds a line break (the runner
// refuses such a name when it starts). The closing line tells a whole file from one cut short.

namespace runner {

/// The first line of every record file this runner writes, without its line feed.
inline constexpr std::string_view kRecordFileHeader = "tarv-records 1";

/// One case line of a record file, its name pointing into the file's bytes.
struct RecordLine {
  std::string_view name;
  RecordFields fields;
};

/// How much text a writer gathers before it writes it: lines are written a piece at a time.
inline constexpr std::size_t kRecordFilePiece = 64 * 1024;

/// The text of a record file made a record at a time: the header line, then each record added,
/// then, once `end` is called, the closing line. The text made so far is taken away in pieces.
class RecordFileText {
 public:
  RecordFileText();

  /// Adds the line of `record`; a record whose name is empty or holds a line feed is left out,
  /// since no line could carry it.
  void add(const CaseRecord& record);
  /// Adds the closing line, which counts the lines added.
  void end();

  /// How many bytes are made and not yet taken.
  std::size_t pending() const { return text_.size(); }
  /// The text made since the last take.
  std::string take();

 private:
  std::string text_;
  std::int64_t lines_ = 0;
};

/// The whole text of a record file holding `records`; a record whose name holds a line feed is
/// left out, since no line could carry it.
std::string record_file_text(std::span<const CaseRecord> records);

/// The case lines of a record file's `bytes`, or why the file is no whole record file (foreign,
/// another version, cut short, a line that does not read).
std::variant<std::vector<RecordLine>, std::string> parse_record_file(std::string_view bytes);

}  // namespace runner
