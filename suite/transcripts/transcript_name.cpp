/*
 * Checks only the last component of a path and builds the case name from it; a refusal comes back
 * as a value quoting the whole path, so the caller decides whether it matters.
 */
#include "suite/transcripts/transcript_name.hpp"

#include <algorithm>

namespace suite {
namespace {

constexpr std::string_view kExtension = ".t";
constexpr std::string_view kCasePrefix = "golden_";

bool is_stem_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::variant<TranscriptName, TranscriptNameRefusal> transcript_name(
    const std::filesystem::path& path) {
  const std::string file = path.filename().native();
  const auto refusal = [&](std::string_view why) {
    return TranscriptNameRefusal{path.native() + ": not a transcript case: " + std::string(why)};
  };
  if (!file.ends_with(kExtension)) return refusal("its name does not end with \".t\"");
  const std::string stem = file.substr(0, file.size() - kExtension.size());
  if (stem.empty()) return refusal("its name is \".t\" alone");
  // The dot is outside the set, so "a.b.t" leaves the stem "a.b" and is refused, while "a-b.t"
  // becomes "golden_a-b".
  if (!std::all_of(stem.begin(), stem.end(), is_stem_character)) {
    return refusal("a case's name holds only ASCII letters, digits, \"_\" and \"-\" before \".t\"");
  }
  return TranscriptName{stem, std::string(kCasePrefix) + stem};
}

}  // namespace suite
