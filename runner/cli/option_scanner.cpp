/*
 * Turns a command line into the values given for each option row plus the free arguments, or into
 * the first error met. The main loop sorts the arguments and hands long options and short clusters
 * to their own parsers, which both store through `record`. The loop and `record` share the cursor
 * `next_`, so an argument taken as an option's value is not scanned again. Repeated options are
 * looked for only after the whole line has been scanned without error.
 */
#include "runner/cli/option_scanner.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "runner/core/utf8.hpp"

namespace runner {
namespace {

std::string quoted_message(std::string_view before, std::string_view name, std::string_view after) {
  return std::string(before) + "'" + std::string(name) + "'" + std::string(after);
}

const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& option : option_table()) {
    // The `-Z` row has an empty long name; without the emptiness test, `--=x` would match it.
    if (!option.long_name.empty() && option.long_name == name) return &option;
  }
  return nullptr;
}

const OptionSpec* find_short(std::string_view letter) {
  // A character of several bytes arrives here whole and matches no row, since short names are
  // single chars.
  if (letter.size() != 1) return nullptr;
  for (const OptionSpec& option : option_table()) {
    if (option.short_name != '\0' && option.short_name == letter.front()) return &option;
  }
  return nullptr;
}

// The name as the user typed it, but decoded as the reports decode text: a terminal must not
// receive raw bytes that are not UTF-8.
ScanError unrecognized(std::string_view name) {
  return ScanError{quoted_message("Unrecognized option: ", utf8_lossy(name), "")};
}

class Scanner {
 public:
  explicit Scanner(std::span<const std::string> arguments) : arguments_(arguments) {
    scanned_.occurrences.resize(option_table().size());
  }

  std::optional<ScanError> run() {
    bool options_ended = false;
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_++];
      // A lone `-` and an empty argument count as free; the size test also keeps `front()` off an
      // empty string.
      if (options_ended || argument.size() < 2 || argument.front() != '-') {
        scanned_.free.push_back(argument);
      } else if (argument == "--") {
        options_ended = true;
      } else if (auto error =
                     argument.starts_with("--") ? long_option(argument) : short_cluster(argument)) {
        return error;
      }
    }
    return duplicate_check();
  }

  const Scanned& result() const { return scanned_; }

 private:
  std::optional<ScanError> long_option(std::string_view argument) {
    std::string_view body = argument.substr(2);
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string> attached;
    // Only the first `=` splits: `--skip=a=b` gives the value `a=b`, and `--skip=` gives an empty
    // value that still counts as attached.
    if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));
    const OptionSpec* option = find_long(name);
    if (option == nullptr) return unrecognized(name);
    return record(*option, std::move(attached));
  }

  std::optional<ScanError> short_cluster(std::string_view argument) {
    std::string_view rest = argument.substr(1);
    while (!rest.empty()) {
      const std::size_t length =
          std::min(utf8_lead_length(static_cast<unsigned char>(rest.front())), rest.size());
      const std::string_view letter = rest.substr(0, length);
      rest.remove_prefix(length);
      const OptionSpec* option = find_short(letter);
      if (option == nullptr) return unrecognized(letter);
      // An option with a value takes the rest of the cluster: `-Zfoo` yields `foo`, while `-qZ
      // foo` records the flag and then takes the next argument.
      if (option->kind != OptionKind::Flag && !rest.empty()) {
        return record(*option, std::string(rest));
      }
      if (auto error = record(*option, std::nullopt)) return error;
    }
    return std::nullopt;
  }

  std::optional<ScanError> record(const OptionSpec& option, std::optional<std::string> attached) {
    auto& slot = scanned_.occurrences[static_cast<std::size_t>(option.id)];
    if (option.kind == OptionKind::Flag) {
      if (attached) {
        return ScanError{
            quoted_message("Option ", option.display_name(), " does not take an argument")};
      }
      // One empty text per occurrence lets the duplicate check count flags as it counts values.
      slot.emplace_back();
      return std::nullopt;
    }
    if (attached) {
      slot.push_back(std::move(*attached));
    } else if (next_ < arguments_.size()) {
      // Taken whatever it looks like: in `--skip --exact`, `--exact` becomes the filter.
      slot.push_back(arguments_[next_++]);
    } else {
      return ScanError{quoted_message("Argument to option ", option.display_name(), " missing")};
    }
    return std::nullopt;
  }

  std::optional<ScanError> duplicate_check() const {
    // With several repeated options, the one whose row comes first in the table is reported.
    for (const OptionSpec& option : option_table()) {
      if (option.kind == OptionKind::Repeatable) continue;
      if (scanned_.values(option.id).size() > 1) {
        return ScanError{quoted_message("Option ", option.display_name(), " given more than once")};
      }
    }
    return std::nullopt;
  }

  std::span<const std::string> arguments_;
  std::size_t next_ = 0;
  Scanned scanned_;
};

}  // namespace

std::variant<Scanned, ScanError> scan_options(std::span<const std::string> arguments) {
  Scanner scanner(arguments);
  if (std::optional<ScanError> error = scanner.run()) return std::move(*error);
  return scanner.result();
}

}  // namespace runner
