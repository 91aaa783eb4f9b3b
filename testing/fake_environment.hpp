#pragma once

#include <map>
#include <optional>
#include <string>

#include "runner/core/environment.hpp"

namespace runner::test_support {

/// An environment that holds exactly `values`, for code that reads settings through the seam.
inline EnvLookup environment_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace runner::test_support
