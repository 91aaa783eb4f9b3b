#pragma once

// What changes from run to run in a transcript's output is written as a placeholder in its
// expected lines:
//
//   @CASE_HOME@     the case's isolated home
//   @TARV_BINARY@   the path of the tool under test
//
// The actual output gets the placeholders before it is compared, so in an expected line a
// placeholder is literal text that matches only its own value, also inside "(re)" and
// "(glob)" lines ("@" is no pattern character).
//
// Each path is replaced in every form a command may print it, none with a trailing slash: as it
// is given, as the system resolves it (links followed, "." and ".." gone: `pwd -P`, `realpath`,
// `readlink -f`) and with its "." and ".." taken away by name alone (the shell's own `cd` and
// `pwd`); each of these also with backslashes turned into slashes, and escaped as JSON escapes
// a string (also with "/" written "\/"). Where one value holds another (a tool inside the
// home), the longer is replaced first, so "@TARV_BINARY@" wins over "@CASE_HOME@/bin/tarv".
//
// A value is replaced only where it is a whole path, not a piece of a longer name: the byte
// before it is not a file-name character [A-Za-z0-9._-], and the bytes after it do not go on
// with one: neither a character of [A-Za-z0-9_-] nor a "." followed by one. So a home /tmp/h
// stands in "/tmp/h/x", "file:///tmp/h/x", "\"/tmp/h\"" and "at /tmp/h." but not in "/tmp/h2",
// "/tmp/h.bak" or "/var/tmp/h".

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
  /// For a case whose home is `home` and whose tool is `tool`, each also as it resolves on disk
  /// now; an empty path stands for nothing.
  Placeholders(const std::filesystem::path& home, const std::filesystem::path& tool);

  /// `text` with every form of every value replaced by its placeholder where it is a whole
  /// path, longest form first.
  std::string replace_in(std::string_view text) const;

 private:
  struct Substitution {
    std::string value;
    std::string_view placeholder;
  };

  void add_path(const std::filesystem::path& path, std::string_view placeholder);
  void add_forms(const std::string& value, std::string_view placeholder);

  std::vector<Substitution> substitutions_;
};

}  // namespace suite
