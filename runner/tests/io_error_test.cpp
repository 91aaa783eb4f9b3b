/*
 * Throws IoError with several codes and checks, through the std::system_error base, the error code
 * and both message forms.
 */
#include "runner/core/io_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace runner {
namespace {

TEST(IoError, IsTheStandardSystemErrorAndKeepsItsReportText) {
  // Code 0 gets neither an "os error" number nor a system text in the report, while the plain form
  // still appends "Success".
  const struct {
    int code;
    std::string report;
    std::string plain;
  } table[] = {
      {ENOENT, "cannot open f: not found (os error 2): No such file or directory",
       "cannot open f: No such file or directory"},
      {ENOSPC, "cannot open f: storage full (os error 28): No space left on device",
       "cannot open f: No space left on device"},
      {0, "cannot open f: other error", "cannot open f: Success"},
  };
  for (const auto& row : table) {
    try {
      throw IoError(row.code, "cannot open f");
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::error_code(row.code, std::generic_category()));
      EXPECT_EQ(error.what(), row.report);
      EXPECT_EQ(dynamic_cast<const IoError&>(error).plain(), row.plain);
    }
  }
}

}  // namespace
}  // namespace runner
