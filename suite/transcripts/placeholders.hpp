#pragma once

// What changes from run to run in a transcript's output is written as a placeholder in its
// expected lines:
//
//   @CASE_HOME@     the case's isolated home
//   @TARV_BINARY@   the path of the tool under test
//
// The actual output gets the placeholders before it is compared, so in an expected line a
// placeholder is literal text that matches only its own value, also inside "(re)" and
// "(glob)" lines ("@" is no pattern character). Each value is replaced in every form the tool
// may print it: as it is, with backslashes turned into slashes, and escaped as JSON escapes a
// string (also with "/" written "\/"). Where one value holds another (a tool inside the home),
// the longer is replaced first, so "@TARV_BINARY@" wins over "@CASE_HOME@/bin/tarv".

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace suite {

inline constexpr std::string_view kHomePlaceholder = "@CASE_HOME@";
inline constexpr std::string_view kToolPlaceholder = "@TARV_BINARY@";

/// The run-specific values of one case and the placeholders that stand for them.
class Placeholders {
 public:
  /// For a case whose home is `home` and whose tool is `tool`; an empty path stands for nothing.
  Placeholders(const std::filesystem::path& home, const std::filesystem::path& tool);

  /// `text` with every form of every value replaced by its placeholder, longest form first.
  std::string replace_in(std::string_view text) const;

 private:
  struct Substitution {
    std::string value;
    std::string_view placeholder;
  };

  void add_forms(const std::string& value, std::string_view placeholder);

  std::vector<Substitution> substitutions_;
};

}  // namespace suite
