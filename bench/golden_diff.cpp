// The cost of the diff that a failed output check prints, on outputs of megabytes. Usage:
//   bench_golden_diff <mebibytes>
// Makes a golden text of about that size in numbered lines, and two actual outputs: one that
// differs from it in a line every few thousand ("scattered"), and one that differs in every
// line ("everywhere"). Prints "<shape> <seconds>" for each, the seconds of `unified_diff` alone,
// and exits 1 when a diff comes out empty.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "suite/golden_files/line_diff.hpp"

namespace {

std::string numbered_lines(std::size_t bytes, const char* word) {
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n) {
    text += std::string(word) + " line " + std::to_string(n) + " of a tool's long listing\n";
  }
  return text;
}

std::string with_scattered_changes(std::string text) {
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1, ++line) {
    if (line % 4096 == 17) text[at] = 'G';
  }
  return text;
}

bool time_diff(const char* shape, const std::string& golden, const std::string& actual) {
  const auto start = std::chrono::steady_clock::now();
  const std::string diff = suite::unified_diff(golden, actual, "golden", "actual");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s %.6f\n", shape, took.count());
  return !diff.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const long mebibytes = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (mebibytes <= 0) {
    std::fprintf(stderr, "usage: bench_golden_diff <mebibytes>\n");
    return 2;
  }
  const std::string golden = numbered_lines(static_cast<std::size_t>(mebibytes) << 20, "golden");
  const bool scattered = time_diff("scattered", golden, with_scattered_changes(golden));
  const bool everywhere = time_diff("everywhere", golden, numbered_lines(golden.size(), "actual"));
  return scattered && everywhere ? 0 : 1;
}
