#include "suite/golden_files/line_diff.hpp"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <vector>

#include "runner/core/quoting.hpp"
#include "runner/core/utf8.hpp"

namespace suite {
namespace {

using Lines = std::vector<std::string_view>;

constexpr std::size_t kContext = 3;

/// The lines of `text`, each with its line feed when it has one, so that a last line without
/// one differs from the same line with one.
Lines split_lines(std::string_view text) {
  Lines lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

enum class EditKind { Keep, Remove, Add };

/// A run of lines kept from both texts, removed from the expected one or added from the actual
/// one. `expected_at` and `actual_at` are where the run starts (or, for the side it does not
/// touch, where it stands) in each text, counted from 0.
struct Edit {
  EditKind kind;
  std::size_t expected_at;
  std::size_t actual_at;
  std::size_t length;
};

/// Gathers the edit runs in order: kept lines one after another, and each change between two
/// kept runs as its removed lines followed by its added ones, however the diff interleaved them.
class EditScript {
 public:
  void keep(std::size_t count) {
    if (count == 0) return;
    close_change();
    if (!edits_.empty() && edits_.back().kind == EditKind::Keep) {
      edits_.back().length += count;
    } else {
      edits_.push_back({EditKind::Keep, expected_at_, actual_at_, count});
    }
    expected_at_ += count;
    actual_at_ += count;
  }
  void remove() { ++removed_; }
  void add() { ++added_; }

  std::vector<Edit> finish() {
    close_change();
    return std::move(edits_);
  }

 private:
  void close_change() {
    if (removed_ > 0) edits_.push_back({EditKind::Remove, expected_at_, actual_at_, removed_});
    if (added_ > 0) edits_.push_back({EditKind::Add, expected_at_ + removed_, actual_at_, added_});
    expected_at_ += removed_;
    actual_at_ += added_;
    removed_ = added_ = 0;
  }

  std::vector<Edit> edits_;
  std::size_t expected_at_ = 0;
  std::size_t actual_at_ = 0;
  std::size_t removed_ = 0;
  std::size_t added_ = 0;
};

/// The edit runs that turn `expected` into `actual`. The common head and tail are taken off
/// first, so output that differs in a few places costs little more than comparing it; the rest
/// goes through the O(NP) diff, which past its bound on recorded paths (huge, very different
/// texts) gives up minimality and writes what is left as removed and added.
std::vector<Edit> edit_script(const Lines& expected, const Lines& actual) {
  const std::size_t shorter = std::min(expected.size(), actual.size());
  std::size_t head = 0;
  while (head < shorter && expected[head] == actual[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head &&
         expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail]) {
    ++tail;
  }

  EditScript script;
  script.keep(head);
  const Lines expected_middle(expected.begin() + head, expected.end() - tail);
  const Lines actual_middle(actual.begin() + head, actual.end() - tail);
  if (!expected_middle.empty() || !actual_middle.empty()) {
    dtl::Diff<std::string_view> diff(expected_middle, actual_middle);
    diff.onUnserious();
    diff.compose();
    for (const auto& [line, info] : diff.getSes().getSequence()) {
      switch (info.type) {
        case dtl::SES_COMMON:
          script.keep(1);
          break;
        case dtl::SES_DELETE:
          script.remove();
          break;
        case dtl::SES_ADD:
          script.add();
          break;
      }
    }
  }
  script.keep(tail);
  return script.finish();
}

/// The edits grouped into hunks: each change with up to `kContext` kept lines around it, and
/// changes closer than twice that to each other in one hunk.
std::vector<std::vector<Edit>> hunks_of(std::vector<Edit> edits) {
  if (edits.empty()) return {};
  if (edits.front().kind == EditKind::Keep) {
    Edit& first = edits.front();
    const std::size_t dropped = first.length - std::min(first.length, kContext);
    first = {EditKind::Keep, first.expected_at + dropped, first.actual_at + dropped,
             first.length - dropped};
  }
  if (edits.back().kind == EditKind::Keep) {
    edits.back().length = std::min(edits.back().length, kContext);
  }
  std::vector<std::vector<Edit>> hunks;
  std::vector<Edit> current;
  for (const Edit& edit : edits) {
    if (edit.kind == EditKind::Keep && edit.length > 2 * kContext) {
      current.push_back({EditKind::Keep, edit.expected_at, edit.actual_at, kContext});
      hunks.push_back(std::move(current));
      current.clear();
      const std::size_t skip = edit.length - kContext;
      current.push_back({EditKind::Keep, edit.expected_at + skip, edit.actual_at + skip, kContext});
    } else {
      current.push_back(edit);
    }
  }
  hunks.push_back(std::move(current));
  // A hunk of kept lines alone holds no change: the texts were equal, or it is what is left
  // around the last split.
  std::erase_if(hunks, [](const std::vector<Edit>& hunk) {
    return std::all_of(hunk.begin(), hunk.end(),
                       [](const Edit& edit) { return edit.kind == EditKind::Keep; });
  });
  return hunks;
}

/// "start,count" of one side of a hunk header; an empty side names the line before it.
std::string header_range(std::size_t start, std::size_t count) {
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

std::string hunk_header(const std::vector<Edit>& hunk) {
  std::size_t expected_count = 0;
  std::size_t actual_count = 0;
  for (const Edit& edit : hunk) {
    if (edit.kind != EditKind::Add) expected_count += edit.length;
    if (edit.kind != EditKind::Remove) actual_count += edit.length;
  }
  return "@@ -" + header_range(hunk.front().expected_at, expected_count) + " +" +
         header_range(hunk.front().actual_at, actual_count) + " @@\n";
}

/// One line's content as the diff shows it: CR as a mark, other control characters (tab
/// excepted) and bytes that are not UTF-8 as escapes, cut after `limit` bytes with a count.
std::string visible(std::string_view content, std::size_t limit) {
  std::string shown;
  for (std::size_t at = 0; at < content.size();) {
    if (at >= limit) {
      shown += " ... (" + std::to_string(content.size() - at) + " more bytes)";
      break;
    }
    const auto byte = static_cast<unsigned char>(content[at]);
    if (byte == '\r') {
      shown += "\xE2\x90\x8D";  // U+240D SYMBOL FOR CARRIAGE RETURN
      ++at;
    } else if (byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      shown += static_cast<char>(byte);
      ++at;
    } else if (const std::size_t length =
                   byte >= 0x80 ? runner::utf8_sequence_length(content, at) : 0) {
      shown.append(content.substr(at, length));
      at += length;
    } else {
      shown += runner::hex_escape(byte);
      ++at;
    }
  }
  return shown;
}

std::string diff_line(char mark, std::string_view line, std::size_t byte_limit) {
  const bool has_feed = !line.empty() && line.back() == '\n';
  std::string shown(1, mark);
  shown += visible(has_feed ? line.substr(0, line.size() - 1) : line, byte_limit);
  shown += '\n';
  if (!has_feed) shown += "\\ No newline at end of file\n";
  return shown;
}

}  // namespace

std::string unified_diff(std::string_view expected, std::string_view actual,
                         std::string_view expected_label, std::string_view actual_label,
                         DiffLimits limits) {
  const Lines expected_lines = split_lines(expected);
  const Lines actual_lines = split_lines(actual);
  const std::vector<std::vector<Edit>> hunks = hunks_of(edit_script(expected_lines, actual_lines));
  if (hunks.empty()) return "";

  std::string diff =
      "--- " + std::string(expected_label) + "\n+++ " + std::string(actual_label) + "\n";
  std::size_t shown = 0;
  std::size_t left_out = 0;
  for (const std::vector<Edit>& hunk : hunks) {
    if (shown < limits.lines) diff += hunk_header(hunk);
    for (const Edit& edit : hunk) {
      const std::size_t room = limits.lines - std::min(shown, limits.lines);
      const std::size_t count = std::min(edit.length, room);
      for (std::size_t i = 0; i < count; ++i) {
        switch (edit.kind) {
          case EditKind::Keep:
            diff += diff_line(' ', expected_lines[edit.expected_at + i], limits.line_bytes);
            break;
          case EditKind::Remove:
            diff += diff_line('-', expected_lines[edit.expected_at + i], limits.line_bytes);
            break;
          case EditKind::Add:
            diff += diff_line('+', actual_lines[edit.actual_at + i], limits.line_bytes);
            break;
        }
      }
      shown += count;
      left_out += edit.length - count;
    }
  }
  if (left_out > 0) {
    diff += "... " + std::to_string(left_out) + " more lines of the diff left out\n";
  }
  return diff;
}

}  // namespace suite
