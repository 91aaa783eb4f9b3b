// What the runner tells its watchdog reads back as it was said, and nothing else reads as a
// message: above all no path that a NUL would cut short into one of its parents.
#include "runner/core/watch_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace runner {
namespace {

TEST(WatchMessage, EveryWordReadsBackAsItWasWritten) {
  const WatchMessage table[] = {
      {WatchWord::kStandDown, 0, {}},
      {WatchWord::kGroupRunning, 4242, {}},
      {WatchWord::kGroupEnded, 2147483647, {}},
      {WatchWord::kDirectoryMade, 0, "/tmp/.tmpAbc123"},
      {WatchWord::kDirectoryGone, 0, "/tmp/a dir/with\nodd bytes \xff"},
      {WatchWord::kTemporaryMade, 0, "/work/.test.xml.tmp-x"},
      {WatchWord::kTemporaryGone, 0, "/work/.test.xml.tmp-x"},
      {WatchWord::kToolsHome, 0, "/tmp/.tmpAbc123"},
  };
  for (const WatchMessage& message : table) {
    char bytes[kMaxWatchMessage];
    const std::size_t size = encode_watch_message(message, bytes);
    ASSERT_GT(size, 0U);
    const std::optional<WatchMessage> read = decode_watch_message(std::string_view(bytes, size));
    ASSERT_TRUE(read.has_value()) << static_cast<int>(message.word);
    EXPECT_EQ(read->word, message.word);
    EXPECT_EQ(read->group, message.group);
    EXPECT_EQ(read->path, message.path);
  }
}

TEST(WatchMessage, AMessageThatCannotBeWholeIsNeitherWrittenNorRead) {
  char bytes[kMaxWatchMessage];
  const std::string too_long = "/" + std::string(kMaxWatchMessage, 'a');
  EXPECT_EQ(encode_watch_message({WatchWord::kDirectoryMade, 0, too_long}, bytes), 0U);
  EXPECT_EQ(encode_watch_message({WatchWord::kDirectoryMade, 0, ""}, bytes), 0U);

  using namespace std::string_literals;
  const std::string refused[] = {
      ""s,
      "\x08"s,                   // no such word
      "\x01\x01\x00\x00\x00"s,   // group 1: init's
      "\x01\x00\x00\x00\x00"s,   // group 0: the sender's own
      "\x01\x10\x00\x00"s,       // a group cut short
      "\x03relative/path"s,      // a directory that is not absolute
      "\x03/tmp/home\0/../.."s,  // a NUL that would leave /tmp/home as the path
      "\x00trailing"s,           // a stand-down with more after it
  };
  for (const std::string& bytes_read : refused) {
    EXPECT_FALSE(decode_watch_message(bytes_read).has_value())
        << testing::PrintToString(bytes_read);
  }
}

}  // namespace
}  // namespace runner
