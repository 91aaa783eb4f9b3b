#include "suite/transcripts/transcript_discovery.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runner/core/directory_listing.hpp"
#include "suite/transcripts/transcript_name.hpp"

namespace suite {

std::variant<TranscriptDiscovery, std::string> find_transcripts(const std::filesystem::path& dir,
                                                                const std::string& shown_dir) {
  TranscriptDiscovery found;
  runner::DirectoryListing listing = runner::DirectoryListing::of_path(dir.c_str());
  const auto unlisted = [&] {
    found.unlisted = "cannot list the transcripts in " + shown_dir + ": " + std::strerror(errno);
    found.files.clear();
    return found;
  };
  if (!listing.is_open()) return unlisted();
  for (;;) {
    errno = 0;
    const char* entry = listing.next();
    if (entry == nullptr) break;
    const std::string_view name = entry;
    if (!name.ends_with(".t")) continue;
    const std::filesystem::path path = dir / name;
    auto named = transcript_name(std::filesystem::path(shown_dir) / name);
    if (auto* refusal = std::get_if<TranscriptNameRefusal>(&named)) {
      // What is no regular file under no case's name is left alone: an editor's lock on a
      // transcript is a dangling link ".#<stem>.t" that must not stop every run while it edits.
      std::error_code ignored;
      if (!std::filesystem::is_regular_file(path, ignored)) continue;
      return refusal->message;
    }
    found.files.push_back(TranscriptFile{std::get<TranscriptName>(named).case_name, path,
                                         shown_dir + "/" + std::string(name)});
  }
  if (errno != 0) return unlisted();
  std::sort(
      found.files.begin(), found.files.end(),
      [](const TranscriptFile& a, const TranscriptFile& b) { return a.case_name < b.case_name; });
  return found;
}

}  // namespace suite
