/*
 * Gives a case a private home directory and cleans it up again. make_isolated_home creates the
 * directory, hands it to an IsolatedHome and only then writes the settings file, so a failed write
 * still runs the destructor. The destructor asks the suite settings whether to keep or remove the
 * tree, so these must be stored before the first case runs.
 */
#include "tests/golden_tarv/isolated_home.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "tests/golden_tarv/project_paths.hpp"
#include "tests/golden_tarv/settings_file.hpp"
#include "tests/golden_tarv/suite_settings.hpp"
#include "tests/golden_tarv/temp_directory.hpp"

namespace suite {
namespace {

void write_whole_file(const std::filesystem::path& path, std::string_view content) {
  try {
    runner::FileDescriptor file = runner::FileDescriptor::open(
        path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644, "cannot create " + path.string());
    file.write_all(content, "cannot write " + path.string());
    // Closing by hand lets an error that shows up only at close be reported like a failed write.
    file.close("cannot write " + path.string());
  } catch (const runner::IoError& error) {
    // The suite's unexpected errors read as the system tells them, without the runner's kinds.
    throw std::system_error(error.os_code(), std::generic_category(), error.context());
  }
}

void write_settings(const std::filesystem::path& home) {
  const std::filesystem::path settings_dir = home / ".ruvize";
  std::filesystem::create_directories(settings_dir);
  // tool_path() reads TARV_BINARY, so the settings name the same tool that the case starts.
  write_whole_file(settings_dir / "settings.json", settings_json(forward_slash_text(tool_path())));
}

bool is_kept(KeepHomes keep, bool failing) {
  switch (keep) {
    case KeepHomes::Never:
      return false;
    case KeepHomes::Failed:
      return failing;
    case KeepHomes::Always:
      return true;
  }
  return false;
}

}  // namespace

IsolatedHome::~IsolatedHome() {
  // A moved-from home has an empty path and owns nothing.
  if (path_.empty()) return;
  // With 0 exceptions in flight at the start and 1 now, the case is unwinding, which counts as
  // failing.
  if (is_kept(suite_settings().keep_homes, std::uncaught_exceptions() > exceptions_at_start_)) {
    runner::write_thread_output(STDOUT_FILENO, "kept home: " + path_.string() + "\n");
    return;
  }
  remove_tree(path_);
}

IsolatedHome make_isolated_home(runner::SourceLocation where) {
  try {
    IsolatedHome home(create_temp_dir(system_temp_dir()));
    write_settings(home.path());
    return home;
  } catch (const std::exception& error) {
    runner::fail(std::string(kUnexpectedError) + ": " + error.what(), where);
  }
}

}  // namespace suite
