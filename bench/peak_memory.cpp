// Runs a program and tells its peak resident memory. A child's peak counts the memory of the
// process it was forked or spawned from until it runs its program, so a program started straight
// from the measuring script would never seem to use less than the script itself: started from
// this small process, it is measured on its own. Usage:
//   bench_peak_memory <file> <program> [arguments...]
// writes "<peak resident KiB> <wait status>" to <file>; the program's streams are this one's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_peak_memory <file> <program> [arguments...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%ld %d\n", usage.ru_maxrss, status);
  return std::fclose(out) == 0 ? 0 : 2;
}
