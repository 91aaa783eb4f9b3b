// The floor under the runner's per-case cost: one thread started and joined per case, each
// writing a line into a capture buffer of its own, and nothing else. Usage:
//   bench_thread_floor <cases> <threads at a time> [<milliseconds each case sleeps>]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>

namespace {

struct Running {
  std::thread thread;
  std::string captured;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <cases> <threads at a time> [<sleep ms>]\n", argv[0]);
    return 2;
  }
  const unsigned long count = std::strtoul(argv[1], nullptr, 10);
  const unsigned long width = std::strtoul(argv[2], nullptr, 10);
  const std::chrono::milliseconds sleep(argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 0);
  std::deque<Running> running;
  std::size_t captured_bytes = 0;
  for (unsigned long i = 0; i < count; ++i) {
    if (running.size() == width) {
      running.front().thread.join();
      captured_bytes += running.front().captured.size();
      running.pop_front();
    }
    Running& next = running.emplace_back();
    next.thread = std::thread([&captured = next.captured, sleep] {
      if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
      captured.assign("ok\n");
    });
  }
  for (Running& left : running) {
    left.thread.join();
    captured_bytes += left.captured.size();
  }
  // Keeps the captures observable so that none of the work can be optimised away.
  return captured_bytes == count * 3 ? 0 : 1;
}
