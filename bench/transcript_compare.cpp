// Parsing and comparing one large transcript, alone: prints the seconds it takes to parse the
// file given, draw its tokens, write its marked script, split the output its commands print
// when they do what it says, and compare. Set beside the time the whole case takes, it is the
// format's own cost.
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "suite/transcripts/marked_script.hpp"
#include "suite/transcripts/transcript.hpp"
#include "suite/transcripts/transcript_comparison.hpp"

namespace {

/// The combined output of a run in which every command printed its expected lines (all literal
/// here) and ended with status 0, marked as the script marks it.
std::string matching_output(const suite::Transcript& transcript,
                            const std::vector<std::string>& tokens) {
  std::string output;
  std::size_t index = 0;
  for (const suite::TranscriptCommand* command : transcript.commands()) {
    for (const suite::ExpectedLine& line : command->expected) output += line.text + "\n";
    output += "\ntranscript-marker " + tokens[index++] + " 0\n";
  }
  return output;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_transcript_compare <file.t>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto start = std::chrono::steady_clock::now();
  const auto parsed = suite::parse_transcript(text, argv[1]);
  const auto& transcript = std::get<suite::Transcript>(parsed);
  const std::vector<std::string> tokens = suite::draw_marker_tokens(transcript.commands().size());
  const std::string script = suite::marked_script(transcript);
  const std::string output = matching_output(transcript, tokens);
  const std::vector<suite::CommandRun> runs = suite::split_marked_output(output, tokens);
  const suite::TranscriptComparison comparison =
      suite::compare_transcript(transcript, runs, argv[1]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!comparison.matches || script.empty()) {
    std::cerr << "the generated transcript does not match itself\n";
    return 1;
  }
  std::cout << took.count() << "\n";
  return 0;
}
