#include "suite/homes/isolated_home.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "runner/containment/case_tag.hpp"
#include "runner/core/crash_watch.hpp"
#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "runner/core/owner_access.hpp"
#include "runner/core/standard_error.hpp"
#include "runner/core/tree_removal.hpp"
#include "runner/execution/capture.hpp"
#include "runner/execution/failure.hpp"
#include "suite/homes/settings_file.hpp"
#include "suite/settings/project_paths.hpp"
#include "suite/settings/suite_settings.hpp"
#include "suite/settings/temp_directory.hpp"

namespace suite {
namespace {

void write_whole_file(const std::filesystem::path& path, std::string_view content) {
  runner::FileDescriptor file = runner::FileDescriptor::open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644, "cannot create " + path.string());
  // Whatever the umask took away, the owner keeps what the tool needs: reading and writing the
  // settings, and entering and writing their directory.
  runner::grant_owner_access(file.get(), S_IRUSR | S_IWUSR);
  file.write_all(content, "cannot write " + path.string());
  file.close("cannot write " + path.string());
}

void write_settings(const std::filesystem::path& home) {
  const std::filesystem::path settings_dir = home / ".ruvize";
  std::filesystem::create_directories(settings_dir);
  std::filesystem::permissions(settings_dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  write_whole_file(settings_dir / "settings.json", settings_json(path_text(tool_path())));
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

/// Removes the tree at `path`, trying once more what cannot be removed at first, and names what
/// still stays on standard error.
void remove_home_tree(const std::filesystem::path& path) {
  runner::RemovalReport report = runner::remove_tree(path);
  if (!report.complete()) report = runner::remove_tree(path);
  // Never left silently: what stays behind is named where the user sees it.
  if (!report.complete()) runner::tell_standard_error(runner::leftover_lines(report));
}

/// At the run's very end, once nothing the run started still runs: a home that a hidden process
/// made again after its removal, or whose removal failed, is removed once more.
void sweep_home(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() ==
      std::filesystem::file_type::not_found) {
    return;
  }
  remove_home_tree(path);
}

/// Removes the home at `path` once the processes the calling case started are ended, so that
/// none of them writes into it meanwhile (or makes it again); what cannot be removed is tried
/// once more, and what still stays is named on standard error.
void remove_home(const std::filesystem::path& path) {
  runner::containment_ledger().end_case_groups(runner::current_case_tag());
  remove_home_tree(path);
  runner::forget_directory_to_remove_on_crash(path.native());
}

}  // namespace

IsolatedHome::IsolatedHome(std::filesystem::path path, runner::ContainmentLedger::Lease& lease)
    : path_(std::move(path)), exceptions_at_start_(std::uncaught_exceptions()) {
  cleanup_ = lease.add_cleanup([home = path_] { remove_home(home); });
  sweep_ = lease.add_sweep([home = path_] { sweep_home(home); });
  runner::note_tools_home(path_.native());
  // A home that is to stay in some end stays after a crash too: a crash is a failure.
  if (suite_settings().keep_homes == KeepHomes::Never) {
    runner::note_directory_to_remove_on_crash(path_.native());
  }
}

IsolatedHome::~IsolatedHome() {
  if (path_.empty()) return;
  // The run's end may be taking the home at this very moment: whoever takes its cleanup first
  // is its one remover.
  if (cleanup_ != 0 && !runner::containment_ledger().take_cleanup(cleanup_)) return;
  if (is_kept(suite_settings().keep_homes, std::uncaught_exceptions() > exceptions_at_start_)) {
    // The run's end must not take it either.
    if (sweep_ != 0) runner::containment_ledger().drop_sweep(sweep_);
    runner::write_thread_output(STDOUT_FILENO, "kept home: " + path_.string() + "\n");
    return;
  }
  remove_home(path_);
}

IsolatedHome make_isolated_home(runner::SourceLocation where) {
  try {
    std::optional<runner::ContainmentLedger::Lease> lease =
        runner::containment_ledger().admit_cleanup();
    if (!lease) throw std::runtime_error("the run is ending");
    IsolatedHome home(create_temp_dir(suite_settings().temp_dir), *lease);
    write_settings(home.path());
    return home;
  } catch (const runner::IoError& error) {
    // The suite's unexpected errors read as the system tells them, without the runner's kinds.
    runner::fail(std::string(kUnexpectedError) + ": " + error.plain(), where);
  } catch (const std::exception& error) {
    runner::fail(std::string(kUnexpectedError) + ": " + error.what(), where);
  }
}

}  // namespace suite
