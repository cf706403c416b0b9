// Child processes for the end-to-end test: each in a process group of its own, killed with its
// group when the test lets go of it, so nothing outlives a failed test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Env = std::map<std::string, std::string>;

// This process's environment, as a map to change before starting a child.
Env CurrentEnv();

struct TSpawn {
  std::vector<std::string> Argv;
  Env Environment = CurrentEnv();
  std::string WorkDir;  // empty: this process's
  std::string LogFile;  // stdout and stderr go here; empty: both captured by Run, or /dev/null
  int KeepFd = -1;      // a descriptor that the child inherits under the same number
};

class TChild {
public:
  explicit TChild(const TSpawn& spawn);
  ~TChild();  // kills the group and reaps the child when it still runs
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  pid_t Pid() const { return FPid; }
  bool Running();
  // The exit code (128 + n for a signal n) once the child ended within `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Kill();

private:
  pid_t FPid = -1;
  std::optional<int> FStatus;
};

struct TResult {
  int ExitCode = -1;  // -1: killed at the time-out
  std::string Output; // stdout and stderr together
};

// Runs a short command to its end, killed when it takes longer than `timeout`.
TResult Run(const std::vector<std::string>& argv, const Env& env, std::chrono::milliseconds timeout);

// Reads what a descriptor gives until a line ends, the time is up or it closes.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout);

}  // namespace e2e
