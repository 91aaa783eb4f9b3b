#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace suite {

/// A transcript file's stem and the golden case it is.
struct TranscriptName {
  std::string stem;       ///< "list_empty" for list_empty.t
  std::string case_name;  ///< "golden_list_empty"
};

/// Why a file cannot be a transcript case, naming it.
struct TranscriptNameRefusal {
  std::string message;
};

/// The case that the file `path` is: a name of ASCII letters, digits, "_" and "-", then ".t".
std::variant<TranscriptName, TranscriptNameRefusal> transcript_name(
    const std::filesystem::path& path);

}  // namespace suite
