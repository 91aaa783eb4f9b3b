/*
 * Checks a function that touches a file and an object that keeps a marker file on disk while it
 * lives, judging both by what they leave in a scratch directory. The second fixture first puts
 * something at the marker's path: plant() sets it up, the code under test runs, and
 * expect_untouched() compares. Those two must be called with the same kind, since they share the
 * link target, the old timestamp and the FIFO's reader.
 */
#include "runner/engine/marker_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "runner/core/file_descriptor.hpp"
#include "runner/core/io_error.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using test_support::file_bytes;

struct MarkerFilesTest : testing::Test {
  test_support::ScratchDir dir_;
  // Built from dir_, so it must stay declared after it.
  fs::path path_ = dir_.path() / "marker";
};

TEST_F(MarkerFilesTest, TouchCreatesAMissingFileEmpty) {
  touch_file(path_.string(), "cannot touch");
  EXPECT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(file_bytes(path_), "");
}

TEST_F(MarkerFilesTest, TouchKeepsTheBytesAndMovesTheTimeToNow) {
  test_support::write_file(path_, "kept");
  const fs::file_time_type long_ago = fs::last_write_time(path_) - std::chrono::hours(24);
  fs::last_write_time(path_, long_ago);
  touch_file(path_.string(), "cannot touch");
  EXPECT_EQ(file_bytes(path_), "kept");
  // The file was set back 24 hours, so passing the 23-hour mark means the time moved to about now,
  // with an hour to spare for coarse file times.
  EXPECT_GT(fs::last_write_time(path_), long_ago + std::chrono::hours(23));
}

TEST_F(MarkerFilesTest, TouchThatCannotCreateThrowsWithItsContext) {
  try {
    touch_file((dir_.path() / "missing" / "marker").string(), "cannot touch the marker");
    ADD_FAILURE() << "a file in a missing directory was touched";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    // The caller's context comes back unchanged, with no path added to it.
    EXPECT_EQ(error.context(), "cannot touch the marker");
  }
}

TEST_F(MarkerFilesTest, PrematureExitMarkerExistsExactlyAsLongAsTheObject) {
  {
    // The object needs a name: an unnamed temporary would be destroyed before the next line looks
    // for the file.
    const PrematureExitMarker marker(path_.string());
    EXPECT_TRUE(fs::exists(path_));
  }
  EXPECT_FALSE(fs::exists(path_));
  {
    const PrematureExitMarker marker(path_.string());
    // Removed by someone else already: the marker's end is still quiet.
    fs::remove(path_);
  }
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(MarkerFilesTest, PrematureExitMarkerWithoutAPathTouchesNothing) {
  { const PrematureExitMarker marker(std::nullopt); }
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(MarkerFilesTest, PrematureExitMarkerThatCannotBeCreatedNamesItsPath) {
  const fs::path missing = dir_.path() / "missing" / "marker";
  try {
    const PrematureExitMarker marker(missing.string());
    ADD_FAILURE() << "a marker in a missing directory was created";
  } catch (const IoError& error) {
    EXPECT_EQ(error.os_code(), ENOENT);
    // Here the marker words the context itself and adds the path, as its caller passes nothing but
    // that path.
    EXPECT_EQ(error.context(), "cannot create the premature-exit file " + missing.string());
  }
}

/// What a test put at the marker's path before the runner came: the kinds of thing a build
/// system, or an attacker, may leave there.
enum class Planted { File, Fifo, LinkToAFile, DanglingLink };

struct PlantedThing {
  const char* what;
  Planted kind;
};

constexpr PlantedThing kPlanted[] = {{"file", Planted::File},
                                     {"FIFO", Planted::Fifo},
                                     {"link to a file", Planted::LinkToAFile},
                                     {"dangling link", Planted::DanglingLink}};

struct PlantedPathTest : MarkerFilesTest {
  /// Puts `kind` at `path_`; a link points at `linked_`, a file there holds "someone's" and
  /// was last written a day ago.
  void plant(Planted kind) {
    // Without a default branch, a compiler that warns about unhandled enumerators points here and
    // to the switch below when a kind is added.
    switch (kind) {
      case Planted::File:
        write_aged_file(path_);
        return;
      case Planted::Fifo:
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        // A reader, so that a writer that opens the FIFO does not wait for one for ever.
        fifo_reader_ = FileDescriptor::open(path_.c_str(), O_RDONLY | O_NONBLOCK, 0, "fifo");
        return;
      case Planted::LinkToAFile:
        write_aged_file(linked_);
        fs::create_symlink(linked_, path_);
        return;
      case Planted::DanglingLink:
        fs::create_symlink(linked_, path_);
        return;
    }
  }

  /// Checks that what `plant(kind)` put there is as it was.
  void expect_untouched(Planted kind) {
    // Asks about the path itself; a status that follows links would describe the target and fail
    // on a dangling one.
    const fs::file_status status = fs::symlink_status(path_);
    switch (kind) {
      case Planted::File:
        EXPECT_TRUE(fs::is_regular_file(status));
        expect_aged_file(path_);
        return;
      case Planted::Fifo:
        EXPECT_TRUE(fs::is_fifo(status));
        // Nothing may have been written to the FIFO. With no writer left, the non-blocking read
        // meets end of file at once.
        EXPECT_EQ(fifo_reader_.read_to_end("fifo"), "");
        return;
      case Planted::LinkToAFile:
        EXPECT_TRUE(fs::is_symlink(status));
        expect_aged_file(linked_);
        return;
      case Planted::DanglingLink:
        EXPECT_TRUE(fs::is_symlink(status));
        // The target must still be missing, which shows that nothing was created through the link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(linked_)));
        return;
    }
  }

  void write_aged_file(const fs::path& path) {
    test_support::write_file(path, "someone's");
    // Has to come after the write, which sets the time to now.
    fs::last_write_time(path, long_ago_);
  }

  void expect_aged_file(const fs::path& path) {
    EXPECT_EQ(file_bytes(path), "someone's");
    EXPECT_EQ(fs::last_write_time(path), long_ago_);
  }

  fs::path linked_ = dir_.path() / "linked";
  // Read once for each fixture object, so the time that is set and the time that is expected are
  // the same value.
  fs::file_time_type long_ago_ = fs::file_time_type::clock::now() - std::chrono::hours(24);
  FileDescriptor fifo_reader_;
};

TEST_F(PlantedPathTest, TouchNeverFollowsALink) {
  for (const Planted kind : {Planted::LinkToAFile, Planted::DanglingLink}) {
    SCOPED_TRACE(static_cast<int>(kind));
    plant(kind);
    // A link is no error for touch_file: it must return without throwing and leave the link and
    // its target alone.
    touch_file(path_.string(), "cannot touch");
    expect_untouched(kind);
    fs::remove(path_);
    fs::remove(linked_);
  }
}

TEST_F(PlantedPathTest, PrematureExitMarkerLeavesWhatWasThereBeforeIt) {
  for (const PlantedThing& planted : kPlanted) {
    SCOPED_TRACE(planted.what);
    plant(planted.kind);
    { const PrematureExitMarker marker(path_.string()); }
    expect_untouched(planted.kind);
    fs::remove(path_);
    // For kinds that leave nothing at linked_ this does nothing, as removing a missing path is not
    // an error. The link, where there is one, has already gone by its own name.
    fs::remove(linked_);
  }
}

TEST_F(MarkerFilesTest, PrematureExitMarkerLeavesAFileThatTookItsPlace) {
  {
    const PrematureExitMarker marker(path_.string());
    fs::remove(path_);
    // The path is the same but the file is another one, so the marker's end must not go by the
    // name alone when it removes its file.
    test_support::write_file(path_, "someone else's");
  }
  EXPECT_EQ(file_bytes(path_), "someone else's");
}

}  // namespace
}  // namespace runner
