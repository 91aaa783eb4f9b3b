#include "suite/tool_runs/quoted_output.hpp"

#include "runner/core/utf8.hpp"

namespace suite {
namespace {

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

/// Where the quoted head of `bytes` ends: at `bound`, moved back to the start of the character
/// it would cut, so that the cut itself never shows as a replacement character.
std::size_t quoted_end(std::string_view bytes, std::size_t bound) {
  if (bytes.size() <= bound) return bytes.size();
  constexpr std::size_t kLongestContinuation = 3;
  std::size_t end = bound;
  while (end > 0 && bound - end < kLongestContinuation && is_continuation_byte(bytes[end])) --end;
  return is_continuation_byte(bytes[end]) ? bound : end;
}

std::string left_out(std::size_t count) {
  return "(" + std::to_string(count) + " more bytes not shown)";
}

}  // namespace

std::string quoted_text(std::string_view bytes, std::size_t bound) {
  const std::size_t end = quoted_end(bytes, bound);
  std::string text = runner::utf8_lossy(bytes.substr(0, end));
  if (end < bytes.size()) text += "\n" + left_out(bytes.size() - end);
  return text;
}

std::string quoted_byte_list(std::string_view bytes, std::size_t bound) {
  if (bytes.size() <= bound) return byte_list(bytes);
  std::string list = byte_list(bytes.substr(0, bound));
  list.insert(list.size() - 1, bound == 0 ? "..." : ", ...");
  return list + " " + left_out(bytes.size() - bound);
}

std::string byte_list(std::string_view bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  text += "]";
  return text;
}

}  // namespace suite
