// The measured paths of a benchmark run in fresh child processes, each printing its time in seconds
// and its peak memory in bytes ("<seconds> <bytes>") on its standard output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Peak resident memory of this process, in bytes.
inline std::size_t PeakMemory() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

struct TChildResult {
  double Seconds = 1e9;  // the best of several rounds starts from "never"
  std::size_t Peak = 0;
};

inline TChildResult RunChild(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TChildResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text.c_str(), "%lf %zu", &r.Seconds, &r.Peak) != 2)
    throw std::runtime_error("the run of " + argv[0] + (argv.size() > 1 ? " " + argv[1] : std::string()) + " failed");
  return r;
}

}  // namespace bench
