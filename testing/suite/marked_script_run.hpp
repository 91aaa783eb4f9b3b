#pragma once

// Runs a transcript's marked script the way the suite's transcript cases hand it to bash (the
// script as a file run by its bare name, its tokens on the marker descriptor, both output
// streams on one), under conditions the test fixes: for tests of the script and its splitting
// that need no runner around them. Works with the suite's code, so whoever includes it links
// golden_suite too.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/quoting.hpp"
#include "suite/transcripts/marked_script.hpp"
#include "testing/child_run.hpp"
#include "testing/files.hpp"
#include "testing/scratch_dir.hpp"

namespace runner::test_support {

/// What bash printed running a marked script, and the tokens it was given.
struct MarkedScriptRun {
  std::string combined;
  std::vector<std::string> tokens;
  Finished finished;
};

/// Runs `transcript`'s marked script, `prelude` before it on its first line, as `script_name`
/// in `cwd`, with exactly `env`.
inline MarkedScriptRun run_marked_script(const suite::Transcript& transcript,
                                         const std::string& script_name,
                                         const std::filesystem::path& cwd,
                                         std::map<std::string, std::string> env,
                                         std::string_view prelude = {}) {
  ScratchDir files;
  MarkedScriptRun run;
  run.tokens = suite::draw_marker_tokens(transcript.commands().size());
  write_file(files.path() / script_name,
             "exec 2>&1; builtin cd -- " + runner::shell_quote(cwd.native()) + "; " +
                 std::string(prelude) + suite::marked_script(transcript));
  write_file(files.path() / "tokens", suite::marker_token_feed(run.tokens));
  ChildSetup setup;
  setup.args = {"-c", "exec " + std::to_string(suite::kMarkerTokenFd) + "<tokens bash -- " +
                          runner::shell_quote(script_name)};
  setup.env = std::move(env);
  setup.cwd = files.path();
  run.finished = run_child("/bin/bash", setup);
  run.combined = run.finished.out;
  return run;
}

}  // namespace runner::test_support
