#include "suite/transcripts/placeholders.hpp"

#include <algorithm>

#include "runner/core/text.hpp"

namespace suite {
namespace {

std::string replaced(std::string text, char from, std::string_view to) {
  std::string out;
  for (const char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

/// `text` as the inside of a JSON string.
std::string json_inside(std::string_view text) {
  const std::string quoted = runner::json_string(text);
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

Placeholders::Placeholders(const std::filesystem::path& home, const std::filesystem::path& tool) {
  add_forms(home.native(), kHomePlaceholder);
  add_forms(tool.native(), kToolPlaceholder);
  // Longest first, so that a value holding another is replaced whole; for equal lengths the
  // order of the constructor's arguments stays.
  std::stable_sort(
      substitutions_.begin(), substitutions_.end(),
      [](const Substitution& a, const Substitution& b) { return a.value.size() > b.value.size(); });
}

void Placeholders::add_forms(const std::string& value, std::string_view placeholder) {
  if (value.empty()) return;
  const std::string slashed = replaced(value, '\\', "/");
  for (const std::string& form : {value, slashed}) {
    const std::string json = json_inside(form);
    for (const std::string& written : {form, json, replaced(json, '/', "\\/")}) {
      const bool known = std::any_of(
          substitutions_.begin(), substitutions_.end(),
          [&](const Substitution& substitution) { return substitution.value == written; });
      if (!known) substitutions_.push_back({written, placeholder});
    }
  }
}

std::string Placeholders::replace_in(std::string_view text) const {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto found = std::find_if(substitutions_.begin(), substitutions_.end(),
                                    [&](const Substitution& substitution) {
                                      return text.substr(at).starts_with(substitution.value);
                                    });
    if (found == substitutions_.end()) {
      out += text[at++];
    } else {
      out += found->placeholder;
      at += found->value.size();
    }
  }
  return out;
}

}  // namespace suite
