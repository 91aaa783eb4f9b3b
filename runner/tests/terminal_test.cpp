/*
 * Checks which output sink is chosen for a set of variables, what bytes it sends for colours and
 * resets, and the separate rule that decides whether colour is wanted at all. Variables come from
 * a lookup function built on a map, so the results do not depend on the environment the tests run
 * in. Sink tests write to a temporary file and read it back: calls on a sink queue bytes, and
 * `flush` delivers them or throws. The colour rule is called directly with a mode, the capture and
 * terminal flags, and a lookup.
 */
#include "runner/reporting/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runner/core/io_error.hpp"
#include "runner/reporting/formats/report_writer.hpp"

namespace runner {
namespace {

constexpr std::string_view kGreen = "\x1b[32m";
// Index 9 in its bright form: 8 + 1 gives 91, where the normal red of index 1 gives 31.
constexpr std::string_view kBrightRed = "\x1b[91m";
constexpr std::string_view kRed = "\x1b[31m";
// The two reset sequences differ, which lets a test tell which terminal description was used.
constexpr std::string_view kXtermReset = "\x1b(B\x1b[m";
constexpr std::string_view kMinttyReset = "\x1b[0m";

EnvLookup environment(std::map<std::string, std::string> variables) {
  // The map is captured by value, so the lookup stays valid after the argument is gone. A missing
  // name gives `nullopt` and an empty variable gives "", a difference the colour rule and the
  // choice of sink both depend on.
  return [variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

/// A sink over a temporary file, whose bytes can be read back.
struct TerminalTest : testing::Test {
  void SetUp() override {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override { std::fclose(file_); }

  std::unique_ptr<OutputSink> sink(std::map<std::string, std::string> variables) {
    // Several sinks may be made over this one file in a test; their output then follows on in the
    // order of their flushes.
    return choose_sink(environment(std::move(variables)), fileno(file_));
  }
  std::string written() {
    std::string bytes;
    std::rewind(file_);
    // `c` is an `int` so that a 0xff byte is not mistaken for EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }

  std::FILE* file_ = nullptr;
};

TEST_F(TerminalTest, DescriptionGivesColourAndResetSequencesEvenIntoAFile) {
  const auto out = sink({{"TERM", "xterm-256color"}});
  // The descriptor is a plain file, so a true result here means that a terminal description was
  // found, not that a person is watching.
  ASSERT_TRUE(out->is_terminal());
  EXPECT_TRUE(out->set_foreground(2));
  out->write("ok");
  out->reset();
  EXPECT_TRUE(out->set_foreground(9));  // 256 colours: the bright index itself
  out->flush();
  EXPECT_EQ(written(),
            std::string(kGreen) + "ok" + std::string(kXtermReset) + std::string(kBrightRed));
}

TEST_F(TerminalTest, EightColourTerminalShowsBrightIndexesAsNormalOnes) {
  const auto out = sink({{"TERM", "xterm"}});
  // With eight colours, index 9 falls back to 9 - 8 = 1, the normal red. Index 16 is refused, and
  // the final comparison shows that the refusal queues nothing.
  EXPECT_TRUE(out->set_foreground(9));
  EXPECT_FALSE(out->set_foreground(16));
  out->flush();
  EXPECT_EQ(written(), kRed);
}

TEST_F(TerminalTest, TerminalWithoutColoursEmitsOnlyItsReset) {
  const auto out = sink({{"TERM", "vt100"}});
  ASSERT_TRUE(out->is_terminal());
  EXPECT_FALSE(out->set_foreground(2));
  // A reset is sent even though no colour could be set, since this description has a reset
  // sequence of its own.
  out->reset();
  out->flush();
  // The description's padding delay is not written out.
  EXPECT_EQ(written(), "\x1b[m\x0f");
}

TEST_F(TerminalTest, MinttyDescriptionServesWhenTermNamesNothingKnown) {
  // An empty TERM is treated like an unknown one, as long as MSYSCON names mintty.
  for (const char* term : {"no-such-terminal-xyz", ""}) {
    const auto out = sink({{"TERM", term}, {"MSYSCON", "mintty.exe"}});
    ASSERT_TRUE(out->is_terminal()) << term;
    EXPECT_TRUE(out->set_foreground(2));
    out->reset();
    // Index 17 lies beyond what this description offers; a false result must leave no bytes
    // behind.
    EXPECT_FALSE(out->set_foreground(9 + 8));
    out->flush();
  }
  // Both sinks wrote to the same file, so the sequence pair appears once for each TERM value.
  const std::string once = std::string(kGreen) + std::string(kMinttyReset);
  EXPECT_EQ(written(), once + once);
}

TEST_F(TerminalTest, WithoutAnyDescriptionTheSinkIsRaw) {
  // The second row has MSYSCON but no TERM and stays raw, whereas the test above gets colour with
  // TERM set to "". TERM must therefore be present, even if empty, for the mintty description to
  // serve.
  const std::map<std::string, std::string> environments[] = {
      {},
      {{"MSYSCON", "mintty.exe"}},
      {{"TERM", "no-such-terminal-xyz"}},
      {{"TERM", "no-such-terminal-xyz"}, {"MSYSCON", "other.exe"}},
      {{"TERM", ""}},
  };
  for (const auto& variables : environments) {
    const auto out = sink(variables);
    EXPECT_FALSE(out->is_terminal());
    EXPECT_FALSE(out->set_foreground(2));
    out->reset();
    out->write("plain");
    out->flush();
  }
  // One "plain" for each of the five environments, with nothing from the colour or reset calls.
  EXPECT_EQ(written(), "plainplainplainplainplain");
}

TEST_F(TerminalTest, ColouredWordIsWrappedOnlyWhenColourIsOn) {
  ReportWriter colored(sink({{"TERM", "xterm-256color"}}), true);
  colored.write_colored("ok", Color::Green);
  colored.flush();
  ReportWriter uncolored(sink({{"TERM", "xterm-256color"}}), false);
  uncolored.write_colored("FAILED", Color::Red);
  uncolored.flush();
  // Colour is on for this writer, but its raw sink has no sequences to offer, so the word comes
  // out bare.
  ReportWriter raw(sink({}), true);
  raw.write_colored("ignored", Color::Yellow);
  raw.flush();
  EXPECT_EQ(written(), std::string(kGreen) + "ok" + std::string(kXtermReset) + "FAILEDignored");
}

TEST(TerminalSink, FailedWriteThrowsWithTheSystemError) {
  // Opening succeeds but writing fails with EBADF, which gives a dependable write error without
  // filling a disk.
  const int read_only = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  for (const char* term : {"xterm-256color", "no-such-terminal-xyz"}) {
    const auto out = choose_sink(environment({{"TERM", term}}), read_only);
    // This only queues the byte, so it sits outside the `try`; the error is expected from `flush`.
    // The loop covers a sink with a description and a raw one.
    out->write("x");
    try {
      out->flush();
      ADD_FAILURE() << "write to a read-only descriptor succeeded";
    } catch (const IoError& error) {
      EXPECT_EQ(error.os_code(), EBADF);
    }
  }
  // Colour and reset sequences queued without any text must report the failure too.
  const auto terminal = choose_sink(environment({{"TERM", "xterm-256color"}}), read_only);
  EXPECT_TRUE(terminal->set_foreground(1));
  EXPECT_THROW(terminal->flush(), IoError);
  terminal->reset();
  EXPECT_THROW(terminal->flush(), IoError);
  ::close(read_only);
}

TEST(ColorRule, AutoNeedsCaptureAndAnInteractiveTerminal) {
  struct Row {
    ColorMode mode;
    bool no_capture;
    bool tty;
    bool expected;
  };
  // Always and Never ignore the other two flags; Auto gives colour only with capture on and a
  // terminal present.
  const Row rows[] = {
      {ColorMode::Always, false, false, true}, {ColorMode::Always, true, false, true},
      {ColorMode::Never, false, true, false},  {ColorMode::Auto, false, true, true},
      {ColorMode::Auto, true, true, false},    {ColorMode::Auto, false, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(color_enabled(row.mode, row.no_capture, row.tty, environment({})), row.expected)
        << static_cast<int>(row.mode) << row.no_capture << row.tty;
  }
}

TEST(ColorRule, EnvironmentConventionsDecideAutoOnlyInTheirOrder) {
  using Env = std::map<std::string, std::string>;
  struct Row {
    Env env;
    bool tty;  // capture on throughout
    bool expected;
  };
  // "0" does not mean the same in each variable: it still counts as set for NO_COLOR and
  // FORCE_COLOR, but CLICOLOR_FORCE=0 merely declines to force, leaving the decision to the
  // variables after it.
  const Row rows[] = {
      // NO_COLOR wins over everything, whatever its value, unless it is empty.
      {{{"NO_COLOR", "1"}}, true, false},
      {{{"NO_COLOR", "0"}}, true, false},
      {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}, {"FORCE_COLOR", "1"}}, false, false},
      {{{"NO_COLOR", ""}}, true, true},
      // Forcing turns colour on where the terminal rule would not.
      {{{"CLICOLOR_FORCE", "1"}}, false, true},
      {{{"CLICOLOR_FORCE", "yes"}, {"TERM", "dumb"}, {"CLICOLOR", "0"}}, false, true},
      {{{"CLICOLOR_FORCE", "0"}}, false, false},
      {{{"CLICOLOR_FORCE", ""}}, false, false},
      {{{"CLICOLOR_FORCE", "0"}, {"FORCE_COLOR", "1"}}, false, true},
      {{{"FORCE_COLOR", "0"}}, false, true},
      {{{"FORCE_COLOR", ""}}, false, false},
      {{{"FORCE_COLOR", "3"}, {"TERM", "dumb"}}, false, true},
      // Turned off on a terminal by CLICOLOR=0 or a dumb terminal, and nothing else.
      {{{"CLICOLOR", "0"}}, true, false},
      {{{"CLICOLOR", "1"}}, true, true},
      {{{"CLICOLOR", "1"}}, false, false},
      {{{"TERM", "dumb"}}, true, false},
      {{{"TERM", "xterm-256color"}}, true, true},
      {{{"CLICOLOR_FORCE", "0"}, {"CLICOLOR", "0"}}, true, false},
  };
  for (const Row& row : rows) {
    std::string described;
    for (const auto& [name, value] : row.env) described += name + "=" + value + " ";
    EXPECT_EQ(color_enabled(ColorMode::Auto, false, row.tty, environment(row.env)), row.expected)
        << described << "tty=" << row.tty;
  }
}

TEST(ColorRule, ExplicitChoiceWinsOverTheEnvironmentAndForcingOverNoCapture) {
  // Each lookup pulls against the mode it is paired with below, so an explicit mode that consulted
  // the environment would give the wrong answer.
  const EnvLookup forcing = environment({{"FORCE_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}});
  const EnvLookup refusing = environment({{"NO_COLOR", "1"}, {"TERM", "dumb"}});
  EXPECT_TRUE(color_enabled(ColorMode::Always, false, false, refusing));
  EXPECT_FALSE(color_enabled(ColorMode::Never, false, true, forcing));
  // A forced colour is the user's own choice, as `--color always` would be.
  EXPECT_TRUE(color_enabled(ColorMode::Auto, true, false, forcing));
}

TEST(ColorRule, ExplicitChoiceReadsNoVariableAndAutoReadsEachAtMostOnce) {
  std::vector<std::string> asked;
  // Each name is recorded and reported as unset, so no variable settles the question early and
  // Auto goes through its whole list. `asked` is captured by reference and must outlive the
  // lookup.
  const EnvLookup recording = [&asked](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    return std::nullopt;
  };
  color_enabled(ColorMode::Always, false, true, recording);
  color_enabled(ColorMode::Never, false, true, recording);
  EXPECT_TRUE(asked.empty());
  color_enabled(ColorMode::Auto, false, true, recording);
  // Comparing the whole vector pins the order of the reads as well as their number.
  EXPECT_EQ(asked, (std::vector<std::string>{"NO_COLOR", "CLICOLOR_FORCE", "FORCE_COLOR",
                                             "CLICOLOR", "TERM"}));
}

TEST_F(TerminalTest, QueuedBytesReachTheDescriptorOnlyAtFlush) {
  const auto out = sink({{"TERM", "xterm-256color"}});
  out->write("test a ... ");
  out->set_foreground(2);
  out->write("ok");
  out->reset();
  out->write("\n");
  // Text and sequences alike are still held back at this point, and the comparison after `flush`
  // shows that they kept the order of the calls.
  EXPECT_EQ(written(), "");
  out->flush();
  EXPECT_EQ(written(),
            "test a ... " + std::string(kGreen) + "ok" + std::string(kXtermReset) + "\n");
  out->flush();  // nothing queued: nothing written again
  EXPECT_EQ(written(),
            "test a ... " + std::string(kGreen) + "ok" + std::string(kXtermReset) + "\n");
}

}  // namespace
}  // namespace runner
