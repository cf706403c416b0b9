/*
 * Starts child processes and collects their output and exit codes. Start does the fork and exec
 * for both users: TChild sends output to a file and is polled later, while Run hands over a pipe
 * and drains it to the end. Time limits are turned into one steady-clock deadline per call, so
 * repeated or interrupted polls do not extend them. ReadLine works on a bare descriptor, such as a
 * pipe whose write end a child got through KeepFd.
 */
#include "Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// An exit with 3 gives 3, and an end by SIGKILL (9) gives 137, the same as a program that itself
// exits with 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Forks and executes; in the child, stdout and stderr go to `outFd` when it is given.
pid_t Start(const TSpawn& spawn, int outFd) {
  if (spawn.Argv.empty()) throw std::invalid_argument("no program to start");
  // Everything the child needs is built before the fork.
  std::vector<std::string> envText;
  // The strings are all in place before pointers to them are taken; a later push_back could move
  // them and leave envp dangling.
  for (const auto& [k, v] : spawn.Environment) envText.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = spawn.Argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  // Stays -1 when the caller brings its own descriptor, so that only a file opened here is closed
  // below. O_TRUNC drops the log of an earlier run.
  int logFd = -1;
  if (outFd < 0) {
    const char* path = spawn.LogFile.empty() ? "/dev/null" : spawn.LogFile.c_str();
    logFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0) throw std::runtime_error("cannot open " + std::string(path) + ": " + std::strerror(errno));
    outFd = logFd;
  }
  // A child that reads its input gets end of file at once instead of waiting on the test's
  // terminal.
  int nullIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::setpgid(0, 0);
    // 126 marks a bad working folder and 127 a failed exec. execve does not search PATH, and a
    // relative Argv[0] is resolved from the new folder.
    if (!spawn.WorkDir.empty() && ::chdir(spawn.WorkDir.c_str()) != 0) _exit(126);
    ::dup2(nullIn, 0);
    ::dup2(outFd, 1);
    ::dup2(outFd, 2);
    // Clears close-on-exec in the child alone, so other children started by the test do not
    // inherit the descriptor.
    if (spawn.KeepFd >= 0) ::fcntl(spawn.KeepFd, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::setpgid(pid, pid);  // also here, so the group exists before anyone signals it
  if (logFd >= 0) ::close(logFd);
  ::close(nullIn);
  return pid;
}

}  // namespace

Env CurrentEnv() {
  Env env;
  for (char** e = environ; *e; ++e) {
    // Splits at the first "=", so "A=b=c" gives A the value "b=c"; an entry without one is
    // skipped.
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  return env;
}

TChild::TChild(const TSpawn& spawn) : FPid(Start(spawn, -1)) {}

TChild::~TChild() { Kill(); }

bool TChild::Running() {
  if (FStatus) return false;
  int status = 0;
  pid_t r = ::waitpid(FPid, &status, WNOHANG);
  if (r == FPid) FStatus = ExitCodeOf(status);
  return !FStatus;
}

// A timeout of zero still checks once. After the end, later calls return the stored code.
std::optional<int> TChild::Wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Running()) {
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return FStatus;
}

void TChild::Kill() {
  // Running() reaps a child that has ended, so the signals below go only to a process number that
  // is still this child's.
  if (!Running()) return;
  ::kill(-FPid, SIGKILL);
  ::kill(FPid, SIGKILL);
  int status = 0;
  if (::waitpid(FPid, &status, 0) == FPid) FStatus = ExitCodeOf(status);
}

TResult Run(const std::vector<std::string>& argv, const Env& env, std::chrono::milliseconds timeout) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  TSpawn spawn;
  spawn.Argv = argv;
  spawn.Environment = env;
  pid_t pid;
  try {
    pid = Start(spawn, out[1]);
  } catch (...) {
    ::close(out[0]);
    ::close(out[1]);
    throw;
  }
  ::close(out[1]);

  TResult result;
  const auto end = Clock::now() + timeout;
  bool timedOut = false;
  // The parent's write end is closed by now, so read reports end of file once the child and
  // whatever inherited its output have closed theirs.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[4096];
    ssize_t got = ::read(out[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.Output.append(buf, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // The negative number addresses the whole group, helpers included. Output read up to here stays
  // in the result.
  if (timedOut) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.ExitCode = timedOut ? -1 : ExitCodeOf(status);
  return result;
}

// Reads one byte at a time so that whatever follows the newline stays in the descriptor for the
// next reader. The newline is dropped: "97\n" gives "97". An unfinished line is discarded at the
// time-out or at end of file.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char ch;
    ssize_t got = ::read(fd, &ch, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (ch == '\n') return line;
    line += ch;
  }
}

}  // namespace e2e
