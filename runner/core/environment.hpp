#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner {

/// Looks up an environment variable; a value that is not valid UTF-8 counts as absent.
/// Parts of the runner take one of these so that tests can supply their own environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// The process environment.
EnvLookup process_environment();

/// The process environment as it is: values that are not valid UTF-8 included, for a setting
/// that refuses such a value rather than taking it as unset.
EnvLookup process_environment_bytes();

/// The process environment as NAME=value entries, as a child started now would inherit it.
std::vector<std::string> process_environment_entries();

/// `env` with every value that is not valid UTF-8 counted as absent.
EnvLookup text_only(EnvLookup env);

}  // namespace runner
