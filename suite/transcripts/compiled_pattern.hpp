#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace re2 {
class RE2;
}

namespace suite {

/// The RE2 pattern of one "(re)" line, compiled once when its file is read. It is compiled
/// twice: as UTF-8, where "." is one character, for lines that are UTF-8; and as Latin-1, where
/// every byte is a character, for lines that are not, so that such a line is matched byte by
/// byte rather than never.
class CompiledPattern {
 public:
  /// The compiled `pattern`, or why RE2 refuses it.
  static std::variant<std::shared_ptr<const CompiledPattern>, std::string> compile(
      std::string_view pattern);

  ~CompiledPattern();
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;

  /// True when the pattern matches all of `line`.
  bool matches_whole(std::string_view line) const;

 private:
  CompiledPattern(std::unique_ptr<re2::RE2> as_utf8, std::unique_ptr<re2::RE2> as_bytes);

  std::unique_ptr<re2::RE2> as_utf8_;
  std::unique_ptr<re2::RE2> as_bytes_;
};

}  // namespace suite
