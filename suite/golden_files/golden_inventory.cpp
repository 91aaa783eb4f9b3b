/*
 * Compares what lies in a golden directory with what cases use, in two ways. The listing derives
 * each case's files from its name, so it needs no run; the warnings go by a set of paths that were
 * really read, such as the one the process-wide record gathers under its lock. Both test for a
 * pending file first, so such a file is not also reported as unread.
 */
#include "suite/golden_files/golden_inventory.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "runner/core/directory_listing.hpp"

namespace suite {
namespace {

/// The regular files of `dir` but the timings file, in name order; none when it cannot be listed.
std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  runner::DirectoryListing listing = runner::DirectoryListing::of_path(dir.c_str());
  if (!listing.is_open()) return names;
  while (const char* entry = listing.next()) {
    std::error_code ignored;
    // The constant is a string_view, so this compares characters, not pointers.
    if (entry == kTimingsFileName) continue;
    // With an error code the check returns false instead of throwing, so an entry that vanishes
    // after it was listed is skipped.
    if (std::filesystem::is_regular_file(dir / entry, ignored)) names.emplace_back(entry);
  }
  // A directory gives its entries in no promised order; sorting keeps the output the same from run
  // to run.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_pending(std::string_view name) { return name.ends_with(".new"); }

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

void GoldenReads::note(const std::filesystem::path& file) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Normalised by text alone, so "g/./a.t" and "g/a.t" are one entry; links are not resolved, and
  // a relative path stays different from an absolute one.
  files_.insert(file.lexically_normal());
}

std::set<std::filesystem::path> GoldenReads::files() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made while the lock is held, so a caller can walk it while other threads still
  // note files.
  return files_;
}

GoldenReads& golden_reads() {
  static GoldenReads reads;
  return reads;
}

std::vector<std::string> golden_files_of(const std::filesystem::path& dir,
                                         const std::string& case_name) {
  constexpr std::string_view kPrefix = "golden_";
  std::vector<std::string> files;
  if (!case_name.starts_with(kPrefix)) return files;
  // For "golden_help" this leaves "help", and the files looked for are "help.exitcode",
  // "help.stdout" and "help.t".
  const std::string golden_name = case_name.substr(kPrefix.size());
  for (const std::string_view extension :
       std::array<std::string_view, 3>{".exitcode", ".stdout", ".t"}) {
    const std::string file = golden_name + std::string(extension);
    std::error_code ignored;
    if (std::filesystem::is_regular_file(dir / file, ignored)) files.push_back(file);
  }
  return files;
}

std::string golden_listing(const std::filesystem::path& dir,
                           std::span<const std::string> case_names) {
  std::string text;
  // A set, since two names may lead to the same file.
  std::set<std::string> read;
  for (const std::string& name : case_names) {
    const std::vector<std::string> files = golden_files_of(dir, name);
    read.insert(files.begin(), files.end());
    text += name + ": " + (files.empty() ? "(none)" : joined(files)) + "\n";
  }
  std::vector<std::string> unread;
  std::vector<std::string> pending;
  for (const std::string& file : files_in(dir)) {
    if (is_pending(file)) {
      pending.push_back(file);
    } else if (!read.contains(file)) {
      unread.push_back(file);
    }
  }
  if (!unread.empty()) text += "read by no case: " + joined(unread) + "\n";
  if (!pending.empty()) text += "pending: " + joined(pending) + "\n";
  return text;
}

std::vector<std::string> unread_golden_warnings(const std::filesystem::path& dir,
                                                const std::string& shown_dir,
                                                const std::set<std::filesystem::path>& read) {
  std::vector<std::string> warnings;
  // A file counts as read only if `dir`/file, normalised, equals an entry of `read`, so `dir` must
  // be spelled from the same root as the noted paths; `shown_dir` only shapes the message.
  for (const std::string& file : files_in(dir)) {
    const std::string shown = shown_dir + "/" + file;
    if (is_pending(file)) {
      warnings.push_back("warning: " + shown +
                         " is a pending result: accept it with `make accept`, or remove it\n");
    } else if (!read.contains((dir / file).lexically_normal())) {
      warnings.push_back("warning: no case read " + shown + "\n");
    }
  }
  return warnings;
}

}  // namespace suite
