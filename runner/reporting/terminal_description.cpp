#include "runner/reporting/terminal_description.hpp"

#include <algorithm>
#include <string_view>

// term.h defines a macro for every capability name; it stays confined to this file.
#include <term.h>

namespace runner {
namespace {

/// A string capability of the current description; nothing when absent or not a string.
std::optional<std::string> string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
  return std::string(value);
}

std::string expanded(const char* sequence) {
  return sequence == nullptr ? std::string() : without_delays(sequence);
}

/// Reads what the runner uses from the description made current by `setupterm`.
TerminalDescription read_current_description() {
  TerminalDescription description;
  const std::optional<std::string> setaf = string_capability("setaf");
  const std::optional<std::string> setab = string_capability("setab");
  if (setaf && setab) description.colors = std::max(tigetnum("colors"), 0);
  if (setaf) {
    for (int index = 0; index < 16; ++index) {
      description.foreground[index] = expanded(tiparm(setaf->c_str(), index));
    }
  }
  if (const auto sgr0 = string_capability("sgr0")) {
    description.reset = without_delays(*sgr0);
  } else if (const auto sgr = string_capability("sgr")) {
    // "sgr" takes nine attribute switches; all off is a reset.
    description.reset = expanded(tiparm(sgr->c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0));
  } else if (const auto op = string_capability("op")) {
    description.reset = without_delays(*op);
  }
  return description;
}

}  // namespace

// Written out, a delay would show as text: the runner writes sequences itself and never waits.
std::string without_delays(std::string_view sequence) {
  std::string out;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence.substr(i, 2) == "$<") {
      const std::size_t close = sequence.find('>', i + 2);
      const std::string_view delay = close == std::string_view::npos
                                         ? std::string_view()
                                         : sequence.substr(i + 2, close - i - 2);
      if (!delay.empty() && delay.find_first_not_of("0123456789.*/") == std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out += sequence[i];
  }
  return out;
}

std::optional<TerminalDescription> load_terminal_description(const std::string& name, int fd) {
  if (name.empty()) return std::nullopt;
  // The library reads a description into its current terminal; keep whatever was current
  // before and free ours once the capabilities are copied out.
  TERMINAL* const previous = cur_term;
  int status = 0;
  // Success is 0 (curses' OK, which term.h alone does not define) with a status of 1.
  if (setupterm(name.c_str(), fd, &status) != 0 || status != 1) {
    if (cur_term != previous) set_curterm(previous);
    return std::nullopt;
  }
  TERMINAL* const ours = cur_term;
  TerminalDescription description = read_current_description();
  set_curterm(previous);
  del_curterm(ours);
  return description;
}

TerminalDescription mintty_description() {
  TerminalDescription description;
  description.colors = 8;
  for (int index = 0; index < 16; ++index) {
    description.foreground[index] = "\x1b[3" + std::to_string(index) + "m";
  }
  description.reset = "\x1b[0m";
  return description;
}

}  // namespace runner
