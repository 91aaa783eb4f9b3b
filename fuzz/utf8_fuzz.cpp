// Lossy decoding must always yield well-formed UTF-8, leave well-formed input untouched, and be
// a fixed point on its own output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runner/core/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string decoded = runner::utf8_lossy(input);
  if (!runner::is_valid_utf8(decoded)) std::abort();
  if (runner::is_valid_utf8(input) && decoded != input) std::abort();
  if (runner::utf8_lossy(decoded) != decoded) std::abort();
  return 0;
}
