/*
 * Turns whatever exception ends a call into a payload and, where needed, a failure report. The
 * catching function hands the message and type name on as values, so the exception itself goes no
 * further. The two helpers that describe the current exception work only from the runtime's state,
 * so they must be called while it is being handled.
 */
#include "runner/execution/stop_payload.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>

#include "runner/execution/failure.hpp"
#include "runner/execution/failure_report.hpp"

namespace runner {

StopPayload non_text_payload(std::string type_name) {
  return StopPayload{std::nullopt, std::move(type_name)};
}

std::string current_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "<unknown>";
  int status = 0;
  // The demangler returns malloc'd memory, hence free as the deleter; the mangled name stands in
  // when it fails.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

std::string current_exception_message() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return "terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    // The rethrow made the payload current again, so its type can be looked up here.
    return "non-text failure payload of type `" + current_exception_type_name() + "`";
  }
}

std::optional<StopPayload> catch_stop(const std::function<void()>& body,
                                      const SourceLocation& where) {
  try {
    body();
    return std::nullopt;
  } catch (const FailureStop& stop) {
    // No report here: raising the failure already wrote one.
    return StopPayload{stop.message(), "FailureStop"};
  } catch (const std::exception& error) {
    write_failure_report(error.what(), where);
    return StopPayload{std::string(error.what()), current_exception_type_name()};
  } catch (...) {
    write_failure_report(current_exception_message(), where);
    return non_text_payload(current_exception_type_name());
  }
}

}  // namespace runner
