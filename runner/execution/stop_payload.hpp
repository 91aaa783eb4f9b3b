#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runner/core/source_location.hpp"

namespace runner {

/// What a stopped call left behind: its message when the payload is text, otherwise the name
/// of the payload's type.
struct StopPayload {
  std::optional<std::string> text;
  std::string type_name;

  friend bool operator==(const StopPayload&, const StopPayload&) = default;
};

/// The payload of an exception that is not text: it names the thrown type.
StopPayload non_text_payload(std::string type_name);

/// Calls `body`, catching any stop. A failure stop was reported when raised; any other
/// exception gets its failure report here, placed at `where` because the throw site is
/// unknown. Returns the payload of the stop, or nothing when `body` returned.
std::optional<StopPayload> catch_stop(const std::function<void()>& body,
                                      const SourceLocation& where);

/// The demangled type of the exception being handled, or "<unknown>".
std::string current_exception_type_name();

/// The failure-report message for the exception being handled: what() of a standard exception,
/// else a text naming the payload's type; a fixed text when none is being handled.
std::string current_exception_message();

}  // namespace runner
