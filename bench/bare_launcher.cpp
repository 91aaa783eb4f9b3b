// The bare cost of the golden suite's work: the same tool runs, in the same homes with the same
// settings file and the same environment additions, with as many at a time as the suite's
// default worker count, and nothing else: no runner, no capture, no checks. Usage:
//   bench_bare_launcher <tool>
// where <tool> is what every run starts and the settings file names, as in the suite.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Runs a fixed list of tool scenarios on a pool of threads and ignores how they end. Each worker
// claims the next scenario through a shared atomic counter, makes a fresh home holding a settings
// file, starts the scenario's runs there one after another, and then removes the home. A launch
// builds the argument and environment arrays, spawns the process and reads its output until both
// streams end, so a run has finished before the next one of its scenario starts. Failures while
// making a home or spawning abort the whole process.
extern char** environ;

namespace {

// With `through_shell` set, `args` holds one script for `bash -c`; otherwise it holds the tool's
// arguments without the program name.
struct Run {
  bool through_shell;
  std::vector<std::string> args;
};

struct Paths {
  std::string tool;
};

// The nine scenarios' tool runs, in registry order; pipelines start the same tool.
std::vector<std::vector<Run>> scenarios(const Paths& paths) {
  // The single quotes keep spaces and `$` in the path literal when bash reads the script.
  const std::string word = "'" + paths.tool + "'";
  // Runs in one inner list share a home and keep their order, so `setup recvr` ends before the
  // delivery to it starts; separate lists may overlap in time.
  return {
      {{false, {"cleanup-session"}}},
      {{false, {"setup", "recvr"}},
       {true, {"echo 'hello world' | " + word + " deliver recvr senderid"}},
       {false, {"stop", "recvr"}}},
      {{true, {"echo 'msg' | " + word + " deliver nosuchid fromid"}}},
      {{false, {"list"}}},
      {{false, {"session-resume"}}},
      {{false, {"setup", "testid"}}},
      {{false, {"stop", "--all"}}},
      {{false, {"stop", "nosuchid"}}},
      {{false, {"foobar"}}},
  };
}

std::string make_home(const Paths& paths) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/.tmpXXXXXX";
  // `mkdtemp` overwrites the X's in place, so from here on `pattern` is the real directory path.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  const std::string settings_dir = pattern + "/.ruvize";
  mkdir(settings_dir.c_str(), 0755);
  const std::string content = "{\"env\":{\"TARV\":\"" + paths.tool + "\",\"LIVE\":\"" + paths.tool +
                              " live\"},\"hooks\":{}}";
  const int fd = open((settings_dir + "/settings.json").c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    std::abort();
  close(fd);
  return pattern;
}

std::vector<std::string> environment(const std::string& home, const std::string& tool) {
  const std::vector<std::string> added = {"HOME=" + home, "USERPROFILE=" + home,
                                          "FYR_HOME=" + home + "/.fyr", "TARV=" + tool,
                                          "LIVE=" + tool + " live"};
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its `=`, so an inherited `HOME=/root` gives way to the added `HOME=` entry
    // while `HOMEPAGE=x` stays. Without any `=`, `npos + 1` wraps to 0, and the empty name matches
    // every addition, dropping the entry.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& addition : added)
      replaced |= addition.compare(0, name.size(), name) == 0;
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

// The pointers borrow from `texts`, which must outlive the result and stay unmodified; the closing
// null marks the end of the array for the spawn call.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Starts one run with three pipes, drains both output streams with poll, waits for the exit.
int launch(const Run& run, const std::string& home, const Paths& paths) {
  std::vector<std::string> args = {run.through_shell ? "bash" : paths.tool};
  if (run.through_shell) args.push_back("-c");
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env = environment(home, paths.tool);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  int in[2], out[2], err[2];
  // Close-on-exec matters because other workers spawn at the same time: a write end leaked into
  // their children would hold off end of file here. The `dup2` actions below give this child its
  // own copies as 0, 1 and 2.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const auto spawn = run.through_shell ? posix_spawnp : posix_spawn;
  if (spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // No input is ever written, so closing the write end lets the child read end of file at once.
  close(in[1]);
  close(out[1]);
  close(err[1]);
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string bytes[2];
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    if (poll(streams, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A finished stream has fd -1, which `poll` skips. Any event, a hang-up included, leads to a
      // read, so leftover bytes are taken before a result of 0 closes the stream.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        bytes[i].append(buffer, static_cast<std::size_t>(got));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <tool>\n", argv[0]);
    return 2;
  }
  const Paths paths{argv[1]};
  const std::vector<std::vector<Run>> work = scenarios(paths);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // `next++` gives each index to exactly one worker; workers beyond the number of scenarios get
    // an index past the end and stop.
    for (std::size_t i = next++; i < work.size(); i = next++) {
      const std::string home = make_home(paths);
      for (const Run& run : work[i]) launch(run, home, paths);
      std::error_code ignored;
      std::filesystem::remove_all(home, ignored);
    }
  };
  const unsigned processors = std::thread::hardware_concurrency();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < (processors == 0 ? 1 : processors); ++i) workers.emplace_back(worker);
  for (std::thread& thread : workers) thread.join();
  return 0;
}
