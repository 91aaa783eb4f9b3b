// tarv: a per-user mailbox of "perches". Each perch is a directory below $FYR_HOME/tarvery
// named after its id; a perch is online while its "ready" file exists, and messages delivered
// to it are appended to its "inbox". The tool starts no background process and touches
// nothing outside $FYR_HOME.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These become the process's exit status. Only deliver returns kNoPerch, so a caller can tell an
// offline perch from a failed write.
constexpr int kOk = 0;
constexpr int kNoPerch = 1;
constexpr int kUsageError = 2;
constexpr int kFailure = 3;

constexpr std::string_view kUsage =
    "Usage: tarv <command> [arguments]\n"
    "\n"
    "Commands:\n"
    "  setup <id>              open the perch <id> and mark it ready\n"
    "  deliver <to> <from>     append standard input to the inbox of <to>\n"
    "  stop <id> | --all       close one perch or all of them\n"
    "  list [--all]            print the online perches (--all: offline ones too)\n"
    "  session-resume          resume the current session's perches\n"
    "  cleanup-session         forget the current session's leftovers\n"
    "\n"
    "State lives below $FYR_HOME/tarvery.\n";

int usage_error(const std::string& problem) {
  std::cerr << "tarv: " << problem << "\n" << kUsage;
  return kUsageError;
}

// Ids name directories, so they are kept to a plain alphabet: no separator, no dot, nothing
// that could lead outside the state directory.
bool valid_id(std::string_view id) {
  // Refusing a leading dash keeps options and ids apart: "--all" can never be a perch, so "stop
  // --all" has one meaning.
  if (id.empty() || id.size() > 64 || id.front() == '-') return false;
  for (const char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

// Holds nothing but the root path; each query reads the disk again, so the directories and their
// "ready" files are the whole state shared between runs.
class Perches {
 public:
  explicit Perches(fs::path root) : root_(std::move(root)) {}

  fs::path perch(const std::string& id) const { return root_ / id; }
  bool online(const std::string& id) const {
    std::error_code error;
    // The error_code overload does not throw: a perch whose file cannot be examined counts as
    // offline.
    return fs::exists(perch(id) / "ready", error);
  }

  /// Ids of every perch, in name order.
  std::set<std::string> ids() const {
    // The ids are collected before any caller acts on them, so stop_all can delete directories
    // without disturbing a running directory scan.
    std::set<std::string> found;
    std::error_code error;
    // A root that does not exist yet sets the error and gives an empty set, so list and "stop
    // --all" work before the first setup.
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (valid_id(name) && it->is_directory(error)) found.insert(name);
    }
    return found;
  }

 private:
  fs::path root_;
};

int setup(const Perches& perches, const std::string& id) {
  const fs::path dir = perches.perch(id);
  // Also makes the root on first use and accepts an existing directory, so a repeated setup keeps
  // the inbox. A failure throws and is reported by main.
  fs::create_directories(dir);
  // The file stays empty, since online() asks only whether it exists.
  std::ofstream ready(dir / "ready", std::ios::trunc);
  if (!ready) {
    std::cerr << "tarv: cannot mark perch " << id << " ready\n";
    return kFailure;
  }
  std::cerr << "READY:" << id << "\n";
  return kOk;
}

int deliver(const Perches& perches, const std::string& to, const std::string& from) {
  // Checked before standard input is read, so an offline recipient costs no wait for the message.
  if (!perches.online(to)) {
    std::cerr << "NO_PERCH:" << to << "\n";
    return kNoPerch;
  }
  const std::string message{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
  std::ofstream inbox(perches.perch(to) / "inbox", std::ios::app | std::ios::binary);
  inbox << "FROM:" << from << "\n" << message;
  // Ends each record with a newline so the next "FROM:" starts its own line: "hi" from b becomes
  // "FROM:b\nhi\n", and empty input becomes "FROM:b\n\n".
  if (message.empty() || message.back() != '\n') inbox << "\n";
  // Pushes buffered bytes out now, so that a failed write shows in the check below and not after
  // SENT has been printed.
  inbox.flush();
  if (!inbox) {
    std::cerr << "tarv: cannot write the inbox of " << to << "\n";
    return kFailure;
  }
  std::cerr << "SENT:" << to << "\n";
  return kOk;
}

int stop(const Perches& perches, const std::string& id) {
  std::error_code error;
  // The inbox goes with the directory, so a stopped perch vanishes from "list --all" too and does
  // not turn offline.
  fs::remove_all(perches.perch(id), error);  // never follows links; an unknown id is no error
  if (error) {
    std::cerr << "tarv: cannot stop " << id << ": " << error.message() << "\n";
    return kFailure;
  }
  std::cerr << "STOPPED:" << id << "\n";
  return kOk;
}

int stop_all(const Perches& perches) {
  int status = kOk;
  for (const std::string& id : perches.ids()) {
    // One failure does not end the loop; the remaining perches are still closed and the failure is
    // kept for the exit status.
    if (stop(perches, id) != kOk) status = kFailure;
  }
  return status;
}

// Ids go to standard output and the notes about an empty result to standard error, so a script
// reading the list sees no stray text. An empty list still counts as success.
int list(const Perches& perches, bool include_offline) {
  int shown = 0;
  for (const std::string& id : perches.ids()) {
    const bool online = perches.online(id);
    if (online) {
      std::cout << id << "\n";
    } else if (include_offline) {
      std::cout << id << " (offline)\n";
    } else {
      continue;
    }
    ++shown;
  }
  if (shown == 0) {
    std::cerr << (include_offline ? "No listeners.\n"
                                  : "No online listeners. Pass --all to include offline.\n");
  }
  return kOk;
}

int dispatch(const std::vector<std::string>& args, const Perches& perches) {
  const std::string& command = args[0];
  // Checks the arguments from index `from` on; callers pass 1 to skip the command itself.
  const auto ids_valid = [&](std::size_t from) {
    for (std::size_t i = from; i < args.size(); ++i) {
      if (!valid_id(args[i])) return false;
    }
    return true;
  };
  if (command == "setup" && args.size() == 2 && ids_valid(1)) return setup(perches, args[1]);
  if (command == "deliver" && args.size() == 3 && ids_valid(1)) {
    return deliver(perches, args[1], args[2]);
  }
  if (command == "stop" && args.size() == 2 && args[1] == "--all") return stop_all(perches);
  if (command == "stop" && args.size() == 2 && ids_valid(1)) return stop(perches, args[1]);
  if (command == "list" && args.size() == 1) return list(perches, false);
  if (command == "list" && args.size() == 2 && args[1] == "--all") return list(perches, true);
  if ((command == "session-resume" || command == "cleanup-session") && args.size() == 1) {
    return kOk;  // sessions keep no state of their own yet, so there is nothing to do
  }
  // Reached when no form above matched, be it through a wrong count or an invalid id: "setup a.b"
  // reports bad arguments, "open x" an unknown command.
  const bool known = command == "setup" || command == "deliver" || command == "stop" ||
                     command == "list" || command == "session-resume" ||
                     command == "cleanup-session";
  if (known) return usage_error("bad arguments for '" + command + "'");
  return usage_error("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // dispatch reads args[0] unchecked, so an empty list must stop here.
  if (args.empty()) return usage_error("no command given");
  const char* home = std::getenv("FYR_HOME");
  // An empty value is refused like a missing one, because the state path would then be relative to
  // the current directory.
  if (home == nullptr || *home == '\0') {
    std::cerr << "tarv: FYR_HOME is not set; refusing to guess where state belongs\n";
    return kUsageError;
  }
  try {
    return dispatch(args, Perches(fs::path(home) / "tarvery"));
  } catch (const std::exception& error) {
    std::cerr << "tarv: " << error.what() << "\n";
    return kFailure;
  }
}
