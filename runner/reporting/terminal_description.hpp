#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

/// What the runner needs of a terminal description, read once: the colour count, the
/// set-foreground sequence of each palette index and the reset sequence.
struct TerminalDescription {
  int colors = 0;
  /// Set-foreground sequence per index 0-15; empty where the description gives none.
  std::array<std::string, 16> foreground;
  /// The first of "sgr0", "sgr", "op" that the description has; empty when none.
  std::string reset;
};

/// Reads the description of terminal `name` from the system's terminfo database; nothing when
/// the name is empty, unknown or its description cannot be read. `fd` is the output it drives.
std::optional<TerminalDescription> load_terminal_description(const std::string& name, int fd);

/// `sequence` without the padding delays ("$<5>", "$<2*/>") that a description's strings may
/// carry for a terminal library to wait on; anything else that starts "$<" is kept as it is.
std::string without_delays(std::string_view sequence);

/// The fixed description used for the mintty console when TERM names nothing known.
TerminalDescription mintty_description();

}  // namespace runner
