/*
 * Compiles a pattern under two encodings and picks one of the results for each line matched. An
 * object exists only if both compilations succeeded, so matching dereferences either pointer
 * without a check.
 */
#include "suite/transcripts/compiled_pattern.hpp"

#include <re2/re2.h>

#include "runner/core/utf8.hpp"

namespace suite {
namespace {

std::unique_ptr<re2::RE2> compiled(std::string_view pattern, RE2::Options::Encoding encoding) {
  RE2::Options options;
  // A refused pattern is reported to the developer through the result, not on standard error.
  options.set_log_errors(false);
  options.set_encoding(encoding);
  return std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}

}  // namespace

std::variant<std::shared_ptr<const CompiledPattern>, std::string> CompiledPattern::compile(
    std::string_view pattern) {
  std::unique_ptr<re2::RE2> as_utf8 = compiled(pattern, RE2::Options::EncodingUTF8);
  if (!as_utf8->ok()) return "invalid regular expression: " + as_utf8->error();
  std::unique_ptr<re2::RE2> as_bytes = compiled(pattern, RE2::Options::EncodingLatin1);
  if (!as_bytes->ok()) return "invalid regular expression: " + as_bytes->error();
  // The constructor is private, out of reach of std::make_shared, hence the plain new.
  return std::shared_ptr<const CompiledPattern>(
      new CompiledPattern(std::move(as_utf8), std::move(as_bytes)));
}

CompiledPattern::CompiledPattern(std::unique_ptr<re2::RE2> as_utf8,
                                 std::unique_ptr<re2::RE2> as_bytes)
    : as_utf8_(std::move(as_utf8)), as_bytes_(std::move(as_bytes)) {}

// Defined here because the header only declares re2::RE2, and destroying the unique_ptr members
// needs the complete type.
CompiledPattern::~CompiledPattern() = default;

bool CompiledPattern::matches_whole(std::string_view line) const {
  // The bytes C3 A9 are valid UTF-8, so "." matches them as one character; a lone E9 is not, and
  // "." matches it as one Latin-1 byte.
  const re2::RE2& regex = runner::is_valid_utf8(line) ? *as_utf8_ : *as_bytes_;
  return re2::RE2::FullMatch(re2::StringPiece(line.data(), line.size()), regex);
}

}  // namespace suite
