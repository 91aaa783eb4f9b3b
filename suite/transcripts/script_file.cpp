/*
 * Writes a script into a directory of its own and registers the removal of both with the lease's
 * ledger, so that either the destructor or whoever else takes that cleanup removes them.
 */
#include "suite/transcripts/script_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "runner/core/file_descriptor.hpp"
#include "suite/settings/temp_directory.hpp"

namespace suite {
namespace {

// The file goes first, because `rmdir` removes only an empty directory.
void remove_script(const std::filesystem::path& file, const std::filesystem::path& directory) {
  ::unlink(file.c_str());
  ::rmdir(directory.c_str());
}

}  // namespace

ScriptFile::ScriptFile(const std::filesystem::path& parent, std::string_view name,
                       std::string_view script, runner::ContainmentLedger::Lease& lease)
    : directory_(create_temp_dir(parent)), file_(directory_ / name) {
  noted_directory_.emplace(directory_.c_str());
  noted_file_.emplace(file_.c_str());
  // Registered before the file exists, and with copies of the paths, so it does not depend on this
  // object.
  cleanup_ =
      lease.add_cleanup([file = file_, directory = directory_] { remove_script(file, directory); });
  try {
    runner::FileDescriptor out =
        runner::FileDescriptor::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600,
                                     "cannot create " + file_.string());
    out.write_all(script, "cannot write " + file_.string());
    out.close("cannot write " + file_.string());
  } catch (...) {
    // The destructor does not run when a constructor throws, so the removal happens here.
    remove_script(file_, directory_);
    runner::containment_ledger().drop_cleanup(cleanup_);
    throw;
  }
}

ScriptFile::~ScriptFile() {
  // The run's end may be taking it at this very moment: whoever takes its cleanup removes it.
  if (runner::containment_ledger().take_cleanup(cleanup_)) remove_script(file_, directory_);
}

}  // namespace suite
