// A test executable of synthetic cases for the benchmarks: BENCH_CASES cases (default 10000),
// each of which does nothing or, with BENCH_SLEEP_MS set, sleeps that many milliseconds. The
// command line and the environment reach the runner as in any suite.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runner/public/cases.hpp"
#include "runner/public/main.hpp"

namespace {

std::size_t env_number(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  return text == nullptr ? fallback : std::strtoull(text, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = env_number("BENCH_CASES", 10000);
  const std::chrono::milliseconds sleep(env_number("BENCH_SLEEP_MS", 0));
  runner::TestEntry entry = [sleep]() -> std::optional<std::string> {
    if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
    return std::nullopt;
  };
  std::vector<runner::TestCase> cases;
  cases.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    // Zero-padded, so the registry is in name order as a real one would be.
    std::snprintf(name, sizeof name, "case_%06zu", i);
    cases.push_back(runner::make_case(name, __FILE__, __LINE__, 1, {}, entry));
  }
  std::vector<const runner::TestCase*> registry;
  registry.reserve(count);
  for (const runner::TestCase& test_case : cases) registry.push_back(&test_case);
  return runner::test_main(argc, argv, registry);
}
