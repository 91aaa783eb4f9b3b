/*
 * Packs a WatchMessage into a flat run of bytes and unpacks it again: one byte for the word, then
 * a process group as four raw bytes, a path, or nothing. Both directions choose the layout through
 * the same two predicates, so a word moved from one to the other changes writer and reader
 * together. No length is stored, so the reader must be handed exactly one message at a time.
 */
#include "runner/core/watch_message.hpp"

#include <cstdint>
#include <cstring>

namespace runner {
namespace {

bool is_about_a_path(WatchWord word) {
  return word == WatchWord::kDirectoryMade || word == WatchWord::kDirectoryGone ||
         word == WatchWord::kTemporaryMade || word == WatchWord::kTemporaryGone ||
         word == WatchWord::kToolsHome;
}

bool is_about_a_group(WatchWord word) {
  return word == WatchWord::kGroupRunning || word == WatchWord::kGroupEnded;
}

}  // namespace

std::size_t encode_watch_message(const WatchMessage& message, char* buffer) noexcept {
  buffer[0] = static_cast<char>(message.word);
  if (is_about_a_group(message.word)) {
    const std::int32_t group = message.group;
    std::memcpy(buffer + 1, &group, sizeof group);
    return 1 + sizeof group;
  }
  if (is_about_a_path(message.word)) {
    // The path goes in without a terminator, so the longest one accepted, PATH_MAX bytes, fills
    // the buffer exactly behind the word byte.
    if (message.path.empty() || message.path.size() >= kMaxWatchMessage) return 0;
    std::memcpy(buffer + 1, message.path.data(), message.path.size());
    return 1 + message.path.size();
  }
  return 1;
}

std::optional<WatchMessage> decode_watch_message(std::string_view bytes) noexcept {
  if (bytes.empty() || bytes.front() > static_cast<char>(WatchWord::kToolsHome)) {
    return std::nullopt;
  }
  WatchMessage message;
  message.word = static_cast<WatchWord>(bytes.front());
  const std::string_view rest = bytes.substr(1);
  if (is_about_a_group(message.word)) {
    std::int32_t group = 0;
    if (rest.size() != sizeof group) return std::nullopt;
    std::memcpy(&group, rest.data(), sizeof group);
    // Negated for kill, a group of 1 would mean every process that may be signalled, and 0 the
    // caller's own group.
    if (group <= 1) return std::nullopt;
    message.group = group;
  } else if (is_about_a_path(message.word)) {
    // A NUL would cut the path short where it is used: a removal of one of its parents.
    if (!rest.starts_with('/') || rest.find('\0') != std::string_view::npos) return std::nullopt;
    message.path = rest;
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  return message;
}

}  // namespace runner
