/*
 * Checks each text normaliser against tables of input and expected output, where a row whose two
 * texts are equal pins what must be left alone. The tests hand their table to one shared loop,
 * which calls the normaliser row by row and compares the whole result. Normalisers that need more
 * than the text are first wrapped in a lambda that fixes the other arguments. Cases that need
 * different arguments are checked directly after the table.
 */
#include "testing/normalise.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace runner::test_support {
namespace {

// One table line: `input` goes through the normaliser and must come out exactly as `want`; `label`
// is printed only on a mismatch, to tell which row failed.
struct Row {
  const char* label;
  std::string input;
  std::string want;
};

void expect_rows(const std::function<std::string(std::string)>& normalise,
                 const std::vector<Row>& rows) {
  // EXPECT_EQ does not stop the test, so one run reports every row that fails.
  for (const Row& row : rows) EXPECT_EQ(normalise(row.input), row.want) << row.label;
}

TEST(WithPlaceholder, ReplacesEveryOccurrenceOfTheKnownTextOnly) {
  const auto normalise = [](std::string text) {
    return with_placeholder(std::move(text), "/tmp/run", "<dir>");
  };
  expect_rows(normalise,
              {
                  {"each occurrence", "/tmp/run/a and /tmp/run/b", "<dir>/a and <dir>/b"},
                  {"a prefix of the known text", "/tmp/ru", "/tmp/ru"},
                  {"other text", "/var/run", "/var/run"},
              });
  // The search resumes behind the inserted text: matches fall at 0, 2 and 4, giving six letters.
  // Resuming inside the placeholder would find its own "a" again and never end.
  EXPECT_EQ(with_placeholder("aaa", "a", "aa"), "aaaaaa") << "the placeholder is not searched";
  EXPECT_EQ(with_placeholder("text", "", "<x>"), "text") << "nothing known, nothing replaced";
}

// A header counts only at the start of a line, with its closing quote on that same line and ") "
// right after the digits. So "(12)" at the end of the text stays, as no space follows it.
TEST(WithoutThreadIds, ReplacesTheIdInThreadHeadersOnly) {
  expect_rows(
      without_thread_ids,
      {
          {"header opening the text", "thread 'main' (123) panicked at a.cpp:1:2:\n",
           "thread 'main' (<tid>) panicked at a.cpp:1:2:\n"},
          {"every header after a line end",
           "\nthread 'a' (1) has overflowed its stack\nx\nthread '<unnamed>' (98765) p\n",
           "\nthread 'a' (<tid>) has overflowed its stack\nx\nthread '<unnamed>' (<tid>) p\n"},
          {"header inside a line", "a thread 'x' (12) p", "a thread 'x' (12) p"},
          {"no digits", "thread 'x' () p", "thread 'x' () p"},
          {"not only digits", "thread 'x' (12a) p", "thread 'x' (12a) p"},
          {"no space after the parenthesis", "thread 'x' (12)", "thread 'x' (12)"},
          {"id on the next line", "thread 'x\n' (12) p", "thread 'x\n' (12) p"},
          {"other numbers stay", "thread 'x' (7) panicked at f.cpp:3:4:\nwant 5 (6) \n",
           "thread 'x' (<tid>) panicked at f.cpp:3:4:\nwant 5 (6) \n"},
      });
}

// The location is read backwards from the colon that ends the line. In "C:/x.cpp:7:8:" the 8 is
// taken as column and the 7 as line, so the colon after "C" is never reached. With "b.cpp:12:" the
// 12 is taken as column, no line number precedes it, and the text stays.
TEST(WithoutColumns, ReplacesTheLastNumberOfAPanicLocationOnly) {
  expect_rows(
      without_columns,
      {
          {"location ending its line", "panicked at a/b.cpp:12:34:\nmessage 5:6:\n",
           "panicked at a/b.cpp:12:<col>:\nmessage 5:6:\n"},
          {"location ending the text", "panicked at b.cpp:1:2:", "panicked at b.cpp:1:<col>:"},
          {"colons in the file name", "panicked at C:/x.cpp:7:8:\n",
           "panicked at C:/x.cpp:7:<col>:\n"},
          {"every report", "panicked at a.cpp:1:2:\npanicked at b.cpp:3:4:\n",
           "panicked at a.cpp:1:<col>:\npanicked at b.cpp:3:<col>:\n"},
          {"line only", "panicked at b.cpp:12:\n", "panicked at b.cpp:12:\n"},
          {"text after the location", "panicked at b.cpp:1:2: more\n",
           "panicked at b.cpp:1:2: more\n"},
          {"no digits in the column", "panicked at b.cpp:1::\n", "panicked at b.cpp:1::\n"},
          {"not a panic line", "seen at b.cpp:1:2:\n", "seen at b.cpp:1:2:\n"},
      });
}

// The file name must follow "panicked at " directly, which is why "my/run/engine.cpp" does not
// match. The column, 11 here, is kept.
TEST(WithoutLinesIn, ReplacesTheLineOfTheNamedFileOnly) {
  const auto normalise = [](std::string text) {
    return without_lines_in(std::move(text), "run/engine.cpp");
  };
  expect_rows(normalise, {
                             {"named file", "panicked at run/engine.cpp:217:11:\n",
                              "panicked at run/engine.cpp:<line>:11:\n"},
                             {"other file", "panicked at run/other.cpp:217:11:\n",
                              "panicked at run/other.cpp:217:11:\n"},
                             {"longer name ending alike", "panicked at my/run/engine.cpp:2:1:\n",
                              "panicked at my/run/engine.cpp:2:1:\n"},
                             {"no digits", "panicked at run/engine.cpp::1:\n",
                              "panicked at run/engine.cpp::1:\n"},
                             {"no colon after the line", "panicked at run/engine.cpp:21",
                              "panicked at run/engine.cpp:21"},
                         });
}

// Whole seconds shrink to one mark however many digits they have, so "123.4s" and "0.4s" both read
// "#.#s", while the count of decimals still shows.
TEST(MaskedSeconds, MasksEachDigitOfANumberOfSecondsAfterThePrefixOnly) {
  const auto in_brackets = [](std::string text) { return masked_seconds(std::move(text), "<"); };
  expect_rows(in_brackets, {
                               {"three decimals", "ok a <0.012s>\n", "ok a <#.###s>\n"},
                               {"whole seconds as one mark", "<123.4s>", "<#.#s>"},
                               {"every number", "<1.00s> <2.50s>", "<#.##s> <#.##s>"},
                               {"no decimals", "<12s>", "<12s>"},
                               {"no whole seconds", "<.5s>", "<.5s>"},
                               {"no unit", "<0.5>", "<0.5>"},
                               {"not after the prefix", "took 0.5s", "took 0.5s"},
                               {"a name in brackets", "'<unnamed>'", "'<unnamed>'"},
                           });
  // A longer prefix works alike, and "(0.1s)" stays because the prefix does not stand right before
  // it.
  EXPECT_EQ(masked_seconds("finished in 10.25s\n(0.1s)", "finished in "),
            "finished in #.##s\n(0.1s)");
}

// The run of letters and digits is measured to its end and must be exactly six long: seven are not
// cut to six, and "Ab3_Y9" stops at three. The dot must open the text or follow a slash.
TEST(WithoutTempNames, ReplacesSixRandomCharactersOfTemporaryNamesOnly) {
  expect_rows(without_temp_names, {
                                      {"name alone", ".tmpAb3xY9", ".tmp<random>"},
                                      {"path component", "/tmp/.tmpAb3xY9/.tmpQQQQQQ: no",
                                       "/tmp/.tmp<random>/.tmp<random>: no"},
                                      {"five characters", "/.tmpAb3xY", "/.tmpAb3xY"},
                                      {"seven characters", "/.tmpAb3xY9z", "/.tmpAb3xY9z"},
                                      {"not a letter or digit", "/.tmpAb3_Y9", "/.tmpAb3_Y9"},
                                      {"inside a name", "/a.tmpAb3xY9", "/a.tmpAb3xY9"},
                                  });
}

}  // namespace
}  // namespace runner::test_support
