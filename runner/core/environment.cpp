/*
 * Offers the process environment as lookups that read it anew at each call, not from a snapshot,
 * and as a copied list of entries.
 */
#include "runner/core/environment.hpp"

#include <cstdlib>

extern char** environ;

#include "runner/core/utf8.hpp"

namespace runner {

EnvLookup process_environment() { return text_only(process_environment_bytes()); }

EnvLookup process_environment_bytes() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    // Copied because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
  };
}

std::vector<std::string> process_environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

EnvLookup text_only(EnvLookup env) {
  // The wrapped lookup is moved into the closure, so the result outlives the argument.
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    std::optional<std::string> value = env(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
  };
}

}  // namespace runner
