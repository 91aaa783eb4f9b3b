#include "suite/transcripts/placeholders.hpp"

#include <algorithm>
#include <system_error>

#include "runner/core/markup_escape.hpp"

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

/// `path` without the slashes that end it, unless it is the root.
std::string without_trailing_slashes(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

/// The forms a program may print `path` in, none with a trailing slash: as it is, with "." and
/// ".." taken away by name (what the shell's own `cd` and `pwd` keep), and as the system
/// resolves it.
std::vector<std::string> path_forms(const std::filesystem::path& path) {
  std::vector<std::string> forms = {without_trailing_slashes(path),
                                    without_trailing_slashes(path.lexically_normal())};
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (!error) forms.push_back(without_trailing_slashes(resolved));
  return forms;
}

/// [A-Za-z0-9_-]: a character that, right after a path, makes it a piece of a longer name.
bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

/// [A-Za-z0-9._-]: a character of a file name.
bool is_file_name_character(char c) { return is_word_character(c) || c == '.'; }

/// Whether the `size` bytes of `text` at `at` are a whole path there rather than a piece of a
/// longer name: no file-name character before them, and no name going on after them (a "."
/// that ends a sentence does not).
bool stands_alone(std::string_view text, std::size_t at, std::size_t size) {
  if (at > 0 && is_file_name_character(text[at - 1])) return false;
  const std::string_view after = text.substr(at + size);
  if (after.empty()) return true;
  if (is_word_character(after[0])) return false;
  return !(after[0] == '.' && after.size() > 1 && is_word_character(after[1]));
}

}  // namespace

Placeholders::Placeholders(const std::filesystem::path& home, const std::filesystem::path& tool) {
  add_path(home, kHomePlaceholder);
  add_path(tool, kToolPlaceholder);
  // Longest first, so that a value holding another is replaced whole; for equal lengths the
  // order of the constructor's arguments stays.
  std::stable_sort(
      substitutions_.begin(), substitutions_.end(),
      [](const Substitution& a, const Substitution& b) { return a.value.size() > b.value.size(); });
}

void Placeholders::add_path(const std::filesystem::path& path, std::string_view placeholder) {
  if (path.empty()) return;
  for (const std::string& form : path_forms(path)) add_forms(form, placeholder);
}

void Placeholders::add_forms(const std::string& value, std::string_view placeholder) {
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
                                      return text.substr(at).starts_with(substitution.value) &&
                                             stands_alone(text, at, substitution.value.size());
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
