// The floor under the runner's per-case cost: one thread started and joined per case, each
// writing a line into a capture buffer of its own, and nothing else. Usage:
//   bench_thread_floor [--report] <cases> <threads at a time> [<milliseconds each case sleeps>]
// With --report it also writes what the runner's plain report must write per case, each piece
// in a write of its own as soon as it is known: with one thread at a time the case's label
// before its start and the result word after its end, else the whole line after its end.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

namespace {

struct Running {
  unsigned long index = 0;
  std::thread thread;
  std::string captured;
};

void write_text(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, text, size);
    if (written <= 0) std::exit(3);
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::size_t label(unsigned long index, char* out, std::size_t capacity) {
  const int size = std::snprintf(out, capacity, "test case_%06lu ... ", index);
  return size < 0 ? 0 : static_cast<std::size_t>(size);
}

}  // namespace

int main(int argc, char** argv) {
  const bool report = argc > 1 && std::strcmp(argv[1], "--report") == 0;
  if (report) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s [--report] <cases> <threads at a time> [<sleep ms>]\n",
                 argv[0]);
    return 2;
  }
  const unsigned long count = std::strtoul(argv[1], nullptr, 10);
  const unsigned long width = std::strtoul(argv[2], nullptr, 10);
  const std::chrono::milliseconds sleep(argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0);
  const bool serial = width == 1;
  std::deque<Running> running;
  std::size_t captured_bytes = 0;
  char line[64];
  const auto finish = [&](Running& done) {
    done.thread.join();
    captured_bytes += done.captured.size();
    if (!report) return;
    std::size_t size = serial ? 0 : label(done.index, line, sizeof line);
    std::memcpy(line + size, "ok\n", 3);
    write_text(line, size + 3);
  };
  for (unsigned long i = 0; i < count; ++i) {
    if (running.size() == width) {
      finish(running.front());
      running.pop_front();
    }
    if (report && serial) write_text(line, label(i, line, sizeof line));
    Running& next = running.emplace_back();
    next.index = i;
    next.thread = std::thread([&captured = next.captured, sleep] {
      if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
      captured.assign("ok\n");
    });
  }
  for (Running& left : running) finish(left);
  // Keeps the captures observable so that none of the work can be optimised away.
  return captured_bytes == count * 3 ? 0 : 1;
}
