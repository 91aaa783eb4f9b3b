#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace suite {

/// A transcript file of the golden directory and the case that runs it.
struct TranscriptFile {
  std::string case_name;       ///< "golden_<stem>"
  std::filesystem::path path;  ///< where the file is
  std::string shown_path;      ///< as reports and listings name it: "tests/golden/tarv/<stem>.t"
};

/// The transcript cases the golden directory holds, in name order. When the directory cannot be
/// listed, `unlisted` says why, so that a case can fail with it rather than the run skipping the
/// transcripts in silence.
struct TranscriptDiscovery {
  std::vector<TranscriptFile> files;
  std::optional<std::string> unlisted;
};

/// Finds the entries "<stem>.t" in `dir` (shown as `shown_dir`); anything else there is no
/// transcript. An entry under a case's name is its case whatever it is, so that one that is no
/// regular file (a directory, a device, a dangling link) fails its own case saying why; a regular
/// file whose stem is not a case name refuses the whole start, naming it.
std::variant<TranscriptDiscovery, std::string> find_transcripts(const std::filesystem::path& dir,
                                                                const std::string& shown_dir);

}  // namespace suite
