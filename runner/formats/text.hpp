#pragma once

#include <string>
#include <string_view>

namespace runner {

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace runner
